// The main window: defaults at start, the chain of change handlers from the paper presets to
// the range label, errors inside that chain, the up-down arrows, resizing and the banner.
#include <QDesktopServices>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

#include "controls.h"
#include "error_display.h"
#include "fields.h"
#include "parameters/chart_parameters.h"
#include "unit1.h"

namespace {

const QString kDesignCaption = QString::fromUtf8("可测试范围：");

QString RangeLabel(const char* numbers) {
  return QString::fromUtf8("线数测试范围:   ") + QString::fromUtf8(numbers);
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

public slots:
  // Stands in for the system's browser.
  void openUrl(const QUrl& url) { opened_ << url; }

private slots:
  void init() {
    app::CurrentDpi = 0;
    messages_.clear();
    app::ShowErrorMessage = [this](const QString& message) { messages_ << message; };
    form_ = std::make_unique<TForm6>();
    Form6 = form_.get();
  }

  void cleanup() {
    Form6 = nullptr;
    form_.reset();
  }

  void defaultsAtStart() {
    TForm6& f = *form_;
    const struct {
      QLineEdit* field;
      const char* text;
    } fields[] = {{f.ComboBox1->lineEdit(), "A4"}, {f.Edit4, "21"}, {f.Edit5, "29"},
                  {f.ComboBox2->lineEdit(), "1200"}, {f.Edit1, "75"}, {f.Edit3, "0.1"},
                  {f.Edit2, "58"}};
    for (const auto& [field, text] : fields) QCOMPARE(field->text(), QString(text));
    QCOMPARE(f.ComboBox1->itemIndex(), -1);
    QCOMPARE(f.UpDown1->position(), 75);
    QCOMPARE(f.Label10->text(), kDesignCaption);
    QVERIFY(!f.Button1->isEnabled());
    QVERIFY(f.Button5->isEnabled());
    QVERIFY(f.Button2->isEnabled());
    QCOMPARE(f.ProgressBar1->value(), 0);
    QVERIFY(f.Image1->picture().isNull());
    QCOMPARE(app::CurrentDpi, 0);
    QVERIFY(f.PageBitmap);
    QCOMPARE(f.PageBitmap->Width(), 0);
    QCOMPARE(f.PageBitmap->Height(), 0);
    QVERIFY(messages_.isEmpty());

    // The pictures from the resources.
    QCOMPARE(f.Image2->picture().size(), QSize(784, 80));
    QCOMPARE(f.Image3->picture().size(), QSize(150, 150));
    QCOMPARE(f.Image3->picture().depth(), 1);
    QVERIFY(f.Image3->isHidden());

    // Numbers only: no input method in the numeric fields.
    for (QWidget* field : {static_cast<QWidget*>(f.ComboBox2->lineEdit()),
                           static_cast<QWidget*>(f.Edit1), static_cast<QWidget*>(f.Edit3),
                           static_cast<QWidget*>(f.Edit4), static_cast<QWidget*>(f.Edit5)})
      QVERIFY2(!field->testAttribute(Qt::WA_InputMethodEnabled), qPrintable(field->objectName()));

    // The preview fills the scroll box inside its sunken border.
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.size(), QSize(784, 561));
    QCOMPARE(f.Image1->size(), QSize(580, 460));
  }

  // Each action: "choose N" picks item N from the list, "type T" types T over the whole text
  // of ComboBox1, "dpi D" puts D into the DPI box, which runs nothing. A change of the DPI box
  // reaches CurrentDpi only through Edit1Change, so CurrentDpi tells whether it ran.
  void presetChain_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("strips");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("dpi");
    const QString a3_label = RangeLabel("70.8 - 79.1");
    QTest::newRow("A4 from the defaults runs nothing")
        << QStringList{"choose 0"} << "21" << "29" << "58" << kDesignCaption << 0;
    QTest::newRow("A3") << QStringList{"choose 1"} << "29" << "42" << "84" << a3_label << 1200;
    QTest::newRow("8' x 10'") << QStringList{"choose 2"} << "23" << "25" << "50"
                              << RangeLabel("72.5 - 77.4") << 1200;
    QTest::newRow("A1") << QStringList{"choose 4"} << "84" << "58" << "116"
                        << RangeLabel("69.2 - 80.7") << 1200;
    QTest::newRow("A2 after A3 changes only the width")
        << QStringList{"choose 1", "dpi 300", "choose 3"} << "58" << "42" << "84" << a3_label
        << 1200;
    QTest::newRow("Other changes nothing")
        << QStringList{"choose 1", "dpi 300", "choose 5"} << "29" << "42" << "84" << a3_label
        << 1200;
    QTest::newRow("no item selected changes nothing")
        << QStringList{"choose 1", "dpi 300", "type Z"} << "29" << "42" << "84" << a3_label
        << 1200;
    QTest::newRow("typed A applies A4")
        << QStringList{"choose 1", "type A"} << "21" << "29" << "58"
        << RangeLabel("72.1 - 77.8") << 1200;
    QTest::newRow("typed A3 applies A4, then A3")
        << QStringList{"type A3"} << "29" << "42" << "84" << a3_label << 1200;
  }
  void presetChain() {
    QFETCH(QStringList, actions);
    TForm6& f = *form_;
    for (const QString& action : actions) {
      const QString argument = action.section(' ', 1);
      if (action.startsWith("choose")) {
        f.ComboBox1->choose(argument.toInt());
      } else if (action.startsWith("type")) {
        f.ComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(f.ComboBox1, argument);
      } else {
        f.ComboBox2->setEditText(argument);
      }
    }
    QTEST(f.Edit4->text(), "width");
    QTEST(f.Edit5->text(), "height");
    QTEST(f.Edit2->text(), "strips");
    QTEST(f.Label10->text(), "label");
    QTEST(app::CurrentDpi, "dpi");
    QVERIFY(messages_.isEmpty());
  }

  void fractionalHeightShowsTheIntegerErrorOnce() {
    TForm6& f = *form_;
    f.Edit5->selectAll();
    f.Edit5->insert("29.7");
    QCOMPARE(messages_, QStringList{"'29.7' is not a valid integer value."});
    QCOMPARE(f.Edit2->text(), QString("58"));
    QCOMPARE(f.Label10->text(), kDesignCaption);
  }

  void emptiedLpiShowsTheErrorAfterStoringTheDpi() {
    TForm6& f = *form_;
    f.Edit1->selectAll();
    QTest::keyClick(f.Edit1, Qt::Key_Delete);
    QCOMPARE(messages_, QStringList{"'' is not a valid floating point value."});
    QCOMPARE(app::CurrentDpi, 1200);
    QCOMPARE(f.Label10->text(), kDesignCaption);
  }

  // A3 sets off Edit5Change, then Edit1Change, which fails on the step: one message, and what
  // the chain wrote before the failure stays.
  void errorDeepInThePresetChainIsShownOnce() {
    TForm6& f = *form_;
    f.Edit3->setText("x");
    messages_.clear();
    f.ComboBox1->choose(1);
    QCOMPARE(messages_, QStringList{"'x' is not a valid floating point value."});
    QCOMPARE(f.Edit4->text(), QString("29"));
    QCOMPARE(f.Edit5->text(), QString("42"));
    QCOMPARE(f.Edit2->text(), QString("84"));
    QCOMPARE(f.Label10->text(), kDesignCaption);
  }

  // A label longer than the control is cut, not wrapped, and the control keeps its size.
  void longRangeLabelIsCutAtTheLabelsWidth() {
    TForm6& f = *form_;
    f.Edit3->setText("0.1234");
    QCOMPARE(f.Label10->text(), RangeLabel("71.4214 - 78.4552"));
    QCOMPARE(f.Label10->geometry(), QRect(24, 269, 169, 18));
    QVERIFY(!f.Label10->wordWrap());
  }

  // The arrows stop at 0 and 100; a text that does not change runs no handler (CurrentDpi keeps
  // the DPI of the last run), one that changes runs Edit1Change.
  void upDownAtTheEnds_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("errors");
    QTest::newRow("100 up stays") << "100" << +1 << "0.1" << "100" << 1200 << 0;
    QTest::newRow("95 up reaches 100") << "95" << +1 << "0.1" << "100" << 300 << 0;
    QTest::newRow("0 down stays") << "0" << -1 << "0.1" << "0" << 1200 << 0;
    QTest::newRow("5 down reaches 0") << "5" << -1 << "0.1" << "0" << 300 << 0;
    QTest::newRow("error in the range it sets off") << "75" << +1 << "x" << "80" << 300 << 1;
  }
  void upDownAtTheEnds() {
    QFETCH(QString, start);
    QFETCH(int, direction);
    QFETCH(QString, step);
    TForm6& f = *form_;
    f.Edit3->setText("0.1");
    f.Edit1->setText(start);
    f.Edit3->setText(step);
    f.ComboBox2->setEditText("300");
    messages_.clear();
    QTest::mouseClick(direction > 0 ? f.UpDown1->upButton() : f.UpDown1->downButton(),
                      Qt::LeftButton);
    QTEST(f.Edit1->text(), "result");
    QTEST(app::CurrentDpi, "dpi");
    QTEST(static_cast<int>(messages_.size()), "errors");
  }

  void resizingMovesOnlyTheBottomBand() {
    TForm6& f = *form_;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.resize(1000, 700);
    QCOMPARE(f.ScrollBox1->geometry(), QRect(200, 0, 584, 464));
    QCOMPARE(f.Edit1->geometry(), QRect(96, 160, 57, 21));
    QCOMPARE(f.Button2->geometry(), QRect(56, 408, 100, 36));
    QCOMPARE(f.Image2->geometry(), QRect(0, 603, 1000, 80));
    QCOMPARE(f.ProgressBar1->geometry(), QRect(0, 683, 1000, 17));
    QCOMPARE(f.Image2->pictureOrigin(), QPoint(108, 0));
  }

  // Made smaller than that, the banner would slide over the column and a click on the visible
  // Help button would open the web address: at its minimum size no control covers another.
  void atTheSmallestSizeNoControlOverlapsAnother() {
    TForm6& f = *form_;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.resize(300, 200);
    QCOMPARE(f.size(), f.minimumSize());

    QList<QWidget*> shown;
    for (QWidget* control : f.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!control->isWindow() && control->isVisible()) shown << control;
    QVERIFY(shown.size() > 20);
    for (qsizetype i = 0; i < shown.size(); ++i) {
      QVERIFY2(f.rect().contains(shown[i]->geometry()), qPrintable(shown[i]->objectName()));
      for (qsizetype j = i + 1; j < shown.size(); ++j)
        QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                 qPrintable(shown[i]->objectName() + " and " + shown[j]->objectName()));
    }
    for (QWidget* button : {static_cast<QWidget*>(f.Button1), static_cast<QWidget*>(f.Button2)})
      QCOMPARE(f.childAt(button->geometry().center()), button);
  }

  void bannerClickOpensTheWebAddress() {
    opened_.clear();
    QDesktopServices::setUrlHandler("https", this, "openUrl");
    QTest::mouseClick(form_->Image2, Qt::LeftButton, {}, QPoint(20, 20));
    QDesktopServices::unsetUrlHandler("https");
    QCOMPARE(opened_, QList<QUrl>{QUrl("https://pitchgrid.example/")});
    QVERIFY(messages_.isEmpty());
  }

  // The window's hint shows over its bare background only, not over a control without a hint.
  void windowHintOnlyWhereNoControlIs() {
    TForm6& f = *form_;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const auto hint_at = [&](QWidget* target, QPoint pos) {
      QToolTip::hideText();
      QHelpEvent event(QEvent::ToolTip, pos, target->mapToGlobal(pos));
      QApplication::sendEvent(target, &event);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hint_at(f.Edit4, QPoint(5, 5)), QString());
    QCOMPARE(hint_at(&f, QPoint(10, 300)), QString("Pitchgrid 9.0 cn"));
    QCOMPARE(hint_at(f.Edit3, QPoint(5, 5)), QString("step of lpi"));
    QToolTip::hideText();
  }

  // A wheel over a list the user is not in changes nothing: the DPI box would change unseen.
  void wheelOverAnUnfocusedListChangesNothing() {
    TForm6& f = *form_;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.Edit4->setFocus();
    for (TComboBox* list : {f.ComboBox1, f.ComboBox2}) {
      const QString before = list->currentText();
      const QPointF at(list->width() / 2.0, list->height() / 2.0);
      QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(list, &wheel);
      QCOMPARE(list->currentText(), before);
      QCOMPARE(list->itemIndex(), -1);
    }
    QCOMPARE(f.Edit4->text(), QString("21"));
    QCOMPARE(f.Edit5->text(), QString("29"));
  }

  // Holding an arrow while the error box is open steps once and shows the error once.
  void heldArrowStopsAtTheErrorBox() {
    TForm6& f = *form_;
    f.show();
    f.Edit3->setText("x");
    messages_.clear();
    app::ShowErrorMessage = [this](const QString& message) {
      messages_ << message;
      QMessageBox box(QMessageBox::Critical, "Pitchgrid", message, QMessageBox::Ok);
      QTimer::singleShot(700, &box, &QMessageBox::accept);
      box.exec();
    };
    QToolButton* down = f.UpDown1->findChildren<QToolButton*>().at(1);
    QTest::mousePress(down, Qt::LeftButton);
    QTest::qWait(1200);
    QTest::mouseRelease(down, Qt::LeftButton);
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(f.Edit1->text(), QString("70"));
  }

  // Tab goes through the fields in the order of the entry column; a disabled Save is skipped.
  void tabOrder() {
    TForm6& f = *form_;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    for (bool save_enabled : {false, true}) {
      f.Button1->setEnabled(save_enabled);
      QList<QWidget*> expected = {f.ComboBox1, f.ComboBox2, f.Edit1, f.Edit2, f.Edit3};
      if (save_enabled) expected << f.Button1;
      expected << f.Button5 << f.Edit4 << f.Edit5 << f.Button2 << f.ComboBox1;
      f.ComboBox1->setFocus();
      QList<QWidget*> seen = {QApplication::focusWidget()->parentWidget() == f.ComboBox1 ? f.ComboBox1
                                                                                          : QApplication::focusWidget()};
      for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (focus && qobject_cast<QComboBox*>(focus->parentWidget())) focus = focus->parentWidget();
        seen << focus;
      }
      QCOMPARE(seen, expected);
    }
  }

  void closingReleasesThePage() {
    TForm6& f = *form_;
    f.show();
    QVERIFY(f.close());
    QVERIFY(!f.PageBitmap);
    QVERIFY(f.close());  // a second close finds nothing left to release
    QVERIFY(!f.PageBitmap);
  }

private:
  std::unique_ptr<TForm6> form_;
  QStringList messages_;
  QList<QUrl> opened_;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
