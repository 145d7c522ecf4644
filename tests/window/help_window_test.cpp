// The help window: shown by the Help button, hidden (not destroyed) by closing, its memo fixed
// in place and holding the procedure text.
#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

#include <memory>

#include "Unit2.h"
#include "unit1.h"

class HelpWindowTest : public QObject {
  Q_OBJECT

private slots:
  // The main window is shown and exposed before the help window exists, so the help window starts
  // hidden; Form6 and Form2 then name the windows this test owns.
  void init() {
    main_ = std::make_unique<TForm6>();
    Form6 = main_.get();
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    help_ = std::make_unique<TForm2>();
    Form2 = help_.get();
  }

  // The globals are cleared before the windows are freed, so between tests neither name points at
  // a destroyed window.
  void cleanup() {
    Form2 = nullptr;
    Form6 = nullptr;
    help_.reset();
    main_.reset();
  }

  void hiddenUntilTheFirstClick() { QVERIFY(!help_->isVisible()); }

  // The main window is made active between the clicks, so the second click has to bring the
  // existing help window back to the front; exactly one visible TForm2 must remain.
  void twoClicksLeaveOneWindowInFront() {
    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(help_.get()));

    main_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main_.get()));
    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(help_.get()));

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
    // One pixel of slack covers the integer rounding of the two centres.
    QVERIFY((help_->frameGeometry().center() - screen_centre).manhattanLength() <= 1);

    // After a move to (30, 40), a close and a reopen, the window must come back where it was put,
    // not centred again.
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

    // The QPointer goes null if the window is deleted, so its staying set shows that close() only
    // hid it.
    QPointer<TForm2> window = help_.get();
    QVERIFY(help_->close());
    QVERIFY(window);
    QVERIFY(!help_->isVisible());

    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(help_->isVisible());
    // The cursor was at the end, so the typed text follows the procedure's last line directly.
    QVERIFY(help_->Memo1->toPlainText().endsWith("2022-05-20notes"));
  }

  // The memo has no scroll bars, so all 32 lines have to fit its box: measured on the laid-out
  // text in the window's own font, so a font with taller lines or wider glyphs shows up here.
  void everyLineShowsWithoutScrolling() {
    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(help_.get()));
    const QTextEdit& memo = *help_->Memo1;
    // The font and viewport sizes are pinned first, so a change in either fails here rather than
    // as an overflow below.
    QCOMPARE(QFontInfo(memo.font()).pixelSize(), 11);
    QCOMPARE(memo.viewport()->size(), QSize(393, 449));

    const QTextDocument& text = *memo.document();
    const QAbstractTextDocumentLayout& layout = *text.documentLayout();
    QCOMPARE(text.blockCount(), 32);
    QVERIFY2(layout.documentSize().height() <= memo.viewport()->height(),
             qPrintable(QString("text is %1 pixels high").arg(layout.documentSize().height())));
    // Besides the whole document's height, the last block's own bottom must lie inside the
    // 449-pixel viewport.
    QVERIFY(layout.blockBoundingRect(text.lastBlock()).bottom() <= memo.viewport()->height());
    QCOMPARE(memo.verticalScrollBar()->maximum(), 0);
  }

  void memoKeepsItsPlaceAndSize() {
    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(help_.get()));
    // Growing the window to 900 by 900 leaves the memo in place; with a zero frame its size
    // matches the 393 by 449 viewport.
    help_->resize(900, 900);
    QCOMPARE(help_->Memo1->geometry(), QRect(16, 16, 393, 449));
    QCOMPARE(help_->Memo1->frameWidth(), 0);
  }

  // The text is 32 lines; its indents are part of the lines, and so are its slips ("的的", the
  // second "10.", the ASCII commas), which the procedure has always shown.
  void memoHoldsTheProcedureLines() {
    const char* const fixed[] = {
        "",
        "光栅线数测试步骤",
        "",
        "",
        "1.设定纸张的大小。与实际成品尺寸一样；",
        "2.设定输出的DPI。 必须是物理分辨率DPI。",
        "3.设定光栅片的的LPI，即一英寸光栅片所包含的线条数目，",
        "  这个数字是估计的，软件会以这个线数为中心，上下浮动一定范围，",
        "  合并生成一张测试图；",
        "4.设定线数的间隔幅度，指相邻两栏测试条的LPI差别；",
        "5.测试条的栏数会自动生成，指一整张测试表中可放入多少测试条；",
        "6.按“建立”钮建立测试表；",
        "7.按“存盘”钮储存测试表，以供其他软件调用打印或印刷；",
        "8.在打印机或印刷机上，按原始尺寸输出测试表。",
        "9.将测试表上面叠上光栅片；",
        "10.对齐光栅片。旋转光栅片的方向，使最右侧的条纹上下同黑，",
        "  选择适当距离，观看图像。观看距离与实际观看距离一样。",
        "10.左右晃动头部，从各测试条中，寻找整条同时变黑或变白的区域,",
        "  如果是从左至右慢慢移动，或从右至左移动，就都不是。",
        "  左右同时消失或同时出现的那一条所标的数值就是你要的LPI数值。",
        "11.如果不能找到非常合适的数值,就将最接近的LPI作为预估的LPI，",
        "  缩小幅度值，重新测试。直到找到合适的为止。",
        "",
        "备注：",
        "  a.图像宽度不同，打印设备不同，纸张不同，观看距离不同，所测试",
        "    出数值也会不同，所以在测试时应与将来制作成品时保持一致。",
        "  b.打印时不要缩放",
        "",
    };
    const QTextDocument* text = help_->Memo1->document();
    QCOMPARE(text->blockCount(), 32);
    // Lines are counted from 1 as in the procedure, while findBlockByNumber counts from 0.
    const auto line = [&](int n) { return text->findBlockByNumber(n - 1).text(); };
    for (int n = 1; n <= 28; ++n) QCOMPARE(line(n), QString::fromUtf8(fixed[n - 1]));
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

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
