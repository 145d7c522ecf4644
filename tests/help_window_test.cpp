// The help window: shown by the Help button, hidden (not destroyed) by closing, its memo fixed
// in place and holding the procedure text.
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextBlock>
#include <QtTest>

#include <memory>

#include "Unit2.h"
#include "unit1.h"

// Each test slot gets a fresh main window and help window from init, and cleanup destroys both, so
// nothing a test does to a window carries over to the next.
class HelpWindowTest : public QObject {
  Q_OBJECT

private slots:
  void init() {
    main_ = std::make_unique<TForm6>();
    // The globals Form6 and Form2 point at this test's windows, so code that goes through them
    // reaches these instances.
    Form6 = main_.get();
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    // The help window is made but never shown here; hiddenUntilTheFirstClick depends on that.
    help_ = std::make_unique<TForm2>();
    Form2 = help_.get();
  }

  void cleanup() {
    // The globals are cleared before the windows are destroyed, so they never point at a freed
    // window.
    Form2 = nullptr;
    Form6 = nullptr;
    help_.reset();
    main_.reset();
  }

  void hiddenUntilTheFirstClick() { QVERIFY(!help_->isVisible()); }

  void twoClicksLeaveOneWindowInFront() {
    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(help_.get()));

    // The main window is brought back in front first, so the second click has to raise the help
    // window again.
    main_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main_.get()));
    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(help_.get()));

    // Exactly one visible TForm2 means the second click reused the window rather than opening
    // another.
    int help_windows = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (qobject_cast<TForm2*>(window) && window->isVisible()) ++help_windows;
    QCOMPARE(help_windows, 1);
    QVERIFY(main_->isVisible());  // not modal: the main window stays usable
    QVERIFY(!help_->isModal());
  }

  void firstShownCentredThenKeepsItsPlace() {
    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(help_.get()));
    const QPoint screen_centre = help_->screen()->geometry().center();
    // A tolerance of one pixel allows for the rounding in QRect::center on odd sizes.
    QVERIFY((help_->frameGeometry().center() - screen_centre).manhattanLength() <= 1);

    // The window is moved and closed; showing it again must keep that place, so centring happens
    // only on the first show.
    help_->move(30, 40);
    const QPoint placed = help_->pos();
    help_->close();
    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(help_.get()));
    QCOMPARE(help_->pos(), placed);
  }

  void closingHidesAndKeepsTheTypedText() {
    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(help_.get()));
    help_->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(help_->Memo1, "notes");

    // A QPointer turns null if its object is deleted; here it must survive, because close only
    // hides the window.
    QPointer<TForm2> window = help_.get();
    QVERIFY(help_->close());
    QVERIFY(window);
    QVERIFY(!help_->isVisible());

    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(help_->isVisible());
    // The cursor was moved to the end, so the typed text follows the memo's last line.
    QVERIFY(help_->Memo1->toPlainText().endsWith("2022-05-20notes"));
  }

  void memoKeepsItsPlaceAndSize() {
    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(help_.get()));
    // Growing the window must neither move nor stretch the memo.
    help_->resize(900, 900);
    QCOMPARE(help_->Memo1->geometry(), QRect(16, 16, 393, 449));
    QCOMPARE(help_->Memo1->frameWidth(), 0);
  }

  // The text is 32 lines; its indents are part of the lines.
  void memoHoldsTheProcedureLines() {
    const QTextDocument* text = help_->Memo1->document();
    QCOMPARE(text->blockCount(), 32);
    // Lines are counted from 1, while document blocks are counted from 0.
    const auto line = [&](int n) { return text->findBlockByNumber(n - 1).text(); };
    QCOMPARE(line(1), QString());
    QCOMPARE(line(2), QString::fromUtf8("光栅线数测试步骤"));
    QCOMPARE(line(8).left(3), QString::fromUtf8("  这"));
    QCOMPARE(line(26).left(5), QString::fromUtf8("    出"));
    QCOMPARE(line(28), QString());
    for (int n : {29, 30, 31}) {
      QCOMPARE(line(n).left(2), QString("  "));
      QVERIFY(line(n).at(2) != ' ');
    }
    QCOMPARE(line(32), QString("  2022-05-20"));
  }

private:
  std::unique_ptr<TForm6> main_;
  std::unique_ptr<TForm2> help_;
};

// QTEST_MAIN creates the application and runs each private slot, with init before it and cleanup
// after it.
QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
