// The custom controls: completion and item index of the drop-down list, the arrows' reading
// and stepping of their field, and the image's placement and transparency.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QWidget>
#include <QtTest>

#include "controls.h"

namespace {

// Four items begin with "A" and A4 is the first of them, so typing "A" completes to A4; the row
// data below relies on this order and on the quote in "8' x 10'".
const QStringList kPaperItems = {"A4", "A3", "8' x 10'", "A2", "A1", "Other"};

// A drop-down list as the main window starts it: design text "A4", no item selected.
void SetUpPaperList(TComboBox& combo) {
  // The design text "A4" is shown while no item is selected, so itemIndex starts at -1, as the
  // focus and arrow-key tests check.
  combo.addItems(kPaperItems);
  combo.setDesignText("A4");
}

}  // namespace

// Each slot ending in _data fills the table for the slot of the same name, and QFETCH or QTEST
// reads one column of the current row.
class ControlsTest : public QObject {
  Q_OBJECT

private slots:
  // ---- TComboBox ----

  // keys replace the whole text; '\b' is a backspace.
  void typingCompletesTheFirstMatchingItem_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("itemIndex");
    QTest::addColumn<int>("changes");
    // Typing "A" shows "A4" with the completed "4" selected, the caret after the one typed
    // character, item 0, and one change, since each key is counted.
    QTest::newRow("A") << "A" << "A4" << "4" << 1 << 0 << 1;
    QTest::newRow("case ignored, the item's text shown") << "a" << "A4" << "4" << 1 << 0 << 1;
    // After "a" the field holds "A4" with "4" selected, so "3" replaces the selection and gives
    // "A3", an exact item (index 1) with nothing left to select.
    QTest::newRow("second key in the other case") << "a3" << "A3" << "" << 2 << 1 << 2;
    QTest::newRow("second key picks the next item") << "A3" << "A3" << "" << 2 << 1 << 2;
    QTest::newRow("rest of a longer item") << "8" << "8' x 10'" << "' x 10'" << 1 << 2 << 1;
    QTest::newRow("last item") << "O" << "Other" << "ther" << 1 << 5 << 1;
    // With no matching item the text stays as typed and itemIndex is -1, yet the key still counts
    // as a change.
    QTest::newRow("no item begins so") << "Z" << "Z" << "" << 1 << -1 << 1;
    QTest::newRow("typing past every item") << "Ax" << "Ax" << "" << 2 << -1 << 2;
    // Backspace removes only the selected "4" and leaves "A" uncompleted; the field no longer
    // names an item, so the index is -1, and two keys give two changes.
    QTest::newRow("backspace does not complete") << "A\b" << "A" << "" << 1 << -1 << 2;
  }
  void typingCompletesTheFirstMatchingItem() {
    QFETCH(QString, keys);
    TComboBox combo;
    SetUpPaperList(combo);
    QSignalSpy changed(&combo, &TComboBox::changed);
    // Selecting all first makes the first key replace the design text "A4" instead of adding to
    // it.
    combo.lineEdit()->selectAll();
    // Characters go one at a time so completion runs between them, as a selection from one key is
    // replaced by the next.
    for (const QChar key : keys) {
      if (key == '\b')
        QTest::keyClick(&combo, Qt::Key_Backspace);
      else
        QTest::keyClicks(&combo, QString(key));
    }
    QTEST(combo.currentText(), "text");
    QTEST(combo.lineEdit()->selectedText(), "selected");
    QTEST(combo.lineEdit()->cursorPosition(), "caret");
    QTEST(combo.itemIndex(), "itemIndex");
    QTEST(static_cast<int>(changed.count()), "changes");
  }

  // Qt would select the item equal to the text when the field loses focus, and report it as a
  // choice; here the list keeps no item selected and reports nothing.
  void leavingTheFieldSelectsNothing() {
    TComboBox combo;
    SetUpPaperList(combo);
    QSignalSpy changed(&combo, &TComboBox::changed);
    // Emitting editingFinished stands for losing focus without needing a shown window.
    emit combo.lineEdit()->editingFinished();
    QCOMPARE(combo.itemIndex(), -1);
    QCOMPARE(combo.currentText(), QString("A4"));
    QCOMPARE(changed.count(), 0);
  }

  void choosingFromTheListFiresEvenForTheSameText() {
    TComboBox combo;
    SetUpPaperList(combo);
    // The popup needs the box shown and exposed first.
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    QSignalSpy changed(&combo, &TComboBox::changed);
    combo.showPopup();
    QAbstractItemView* list = combo.view();
    // The popup appears asynchronously, so QTRY polls until it is visible.
    QTRY_VERIFY(list->isVisible());
    // Item 0's text equals the current "A4", but choosing it must still fire one change.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(combo.itemIndex(), 0);
    QCOMPARE(combo.currentText(), QString("A4"));
  }

  void arrowKeysStepThroughTheItems() {
    TComboBox combo;
    SetUpPaperList(combo);
    QSignalSpy changed(&combo, &TComboBox::changed);
    // The changes column is the spy's running total: Up on the first item adds nothing, so it
    // stays 3.
    const struct {
      Qt::Key key;
      int index;
      const char* text;
      int changes;
    } steps[] = {
        {Qt::Key_Down, 0, "A4", 1},  // from no item to the first
        {Qt::Key_Down, 1, "A3", 2},
        {Qt::Key_Up, 0, "A4", 3},
        {Qt::Key_Up, 0, "A4", 3},    // the first item stays
    };
    for (const auto& step : steps) {
      QTest::keyClick(&combo, step.key);
      QCOMPARE(combo.itemIndex(), step.index);
      QCOMPARE(combo.currentText(), QString(step.text));
      QCOMPARE(static_cast<int>(changed.count()), step.changes);
    }
  }

  // The paper box is narrower than "8' x 10'". A new text leaves the caret at its end and the
  // field scrolls to the caret, so without the focus the box must go back to the start.
  void unfocusedBoxShowsTheStartOfItsText_data() {
    QTest::addColumn<bool>("focusedWhenChosen");
    QTest::addColumn<bool>("leftAfterwards");
    QTest::addColumn<int>("caret");
    // The caret should be 0 whenever the box ends without focus and 8, the length of "8' x 10'",
    // only if it keeps focus.
    QTest::newRow("chosen while elsewhere") << false << false << 0;
    QTest::newRow("chosen in the box, then left") << true << true << 0;
    QTest::newRow("chosen in the box, still there") << true << false << 8;
  }
  void unfocusedBoxShowsTheStartOfItsText() {
    QFETCH(bool, focusedWhenChosen);
    QFETCH(bool, leftAfterwards);
    QFETCH(int, caret);
    QWidget window;
    window.setFont(WindowFont());
    TComboBox combo(&window);
    // At 57 pixels wide in the window font the field is narrower than "8' x 10'"; the check below
    // confirms this before testing the scrolling.
    combo.setGeometry(96, 18, 57, 21);
    SetUpPaperList(combo);
    QLineEdit elsewhere(&window);
    elsewhere.setGeometry(96, 53, 57, 21);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Focus goes either to the box or to the other field before the choice is made.
    QWidget& first = focusedWhenChosen ? static_cast<QWidget&>(combo) : elsewhere;
    first.setFocus();
    QTRY_VERIFY(first.hasFocus());
    combo.choose(2);
    if (leftAfterwards) {
      elsewhere.setFocus();
      QTRY_VERIFY(elsewhere.hasFocus());
    }

    QLineEdit& field = *combo.lineEdit();
    QCOMPARE(field.text(), QString("8' x 10'"));
    QVERIFY(field.fontMetrics().horizontalAdvance(field.text()) > field.width());
    QCOMPARE(field.cursorPosition(), caret);
    // Painting scrolls the field to the caret: at the start it stands at the left margin.
    field.grab();
    // A caret rectangle within 5 pixels of the left edge means the text is shown from its start,
    // which should be so exactly when the caret is 0.
    QCOMPARE(field.inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < 5, caret == 0);
  }

  // ---- TUpDown ----

  void arrowsReadStepAndClampTheField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QString>("result");
    // Range 0 to 100, step 5, last position 75: "up" reads 75 and gives 80; "98" up clamps to 100
    // rather than wrapping.
    QTest::newRow("up") << "75" << +1 << false << "80";
    QTest::newRow("down by key") << "75" << -1 << true << "70";
    QTest::newRow("up by key") << "20" << +1 << true << "25";
    QTest::newRow("at 100 stays") << "100" << +1 << false << "100";
    QTest::newRow("at 0 stays") << "0" << -1 << false << "0";
    QTest::newRow("up to the top, no wrap") << "98" << +1 << false << "100";
    QTest::newRow("down to the bottom, no wrap") << "3" << -1 << true << "0";
    // 120 is clamped to 100 before stepping, so Down gives 95; likewise -7 reads as 0 and Up gives
    // 5.
    QTest::newRow("above the range reads as 100") << "120" << -1 << false << "95";
    QTest::newRow("below the range reads as 0") << "-7" << +1 << false << "5";
    QTest::newRow("leading spaces read") << "  40" << +1 << false << "45";
    // Text that is not a whole number falls back to the stored position 75, so Up gives 80 and
    // Down from an empty field gives 70.
    QTest::newRow("not a number: from the last position") << "7.5" << +1 << false << "80";
    QTest::newRow("empty: from the last position") << "" << -1 << false << "70";
  }
  void arrowsReadStepAndClampTheField() {
    QFETCH(QString, text);
    QFETCH(int, direction);
    QFETCH(bool, byKey);
    QLineEdit edit(text);
    TUpDown arrows;
    arrows.resize(15, 21);
    arrows.setMin(0);
    arrows.setMax(100);
    arrows.setIncrement(5);
    arrows.setPosition(75);
    // Once associated, both the arrow buttons and Up or Down typed in the field step the field's
    // text.
    arrows.setAssociate(&edit);
    if (byKey)
      QTest::keyClick(&edit, direction > 0 ? Qt::Key_Up : Qt::Key_Down);
    else
      QTest::mouseClick(direction > 0 ? arrows.upButton() : arrows.downButton(), Qt::LeftButton);
    QTEST(edit.text(), "result");
    // The stored position must follow the text written, so a later unreadable field steps from it.
    QCOMPARE(arrows.position(), edit.text().toInt());
  }

  // ---- TImage ----

  void pictureIsCentredTruncatingTowardZero_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("origin");
    // The widget is 580 x 460: (580 - 100) / 2 = 240 and (460 - 51) / 2 = 204.5, truncated to 204.
    QTest::newRow("smaller") << QSize(100, 51) << QPoint(240, 204);
    // (580 - 581) / 2 = -0.5 truncates toward zero to 0, not -1; three pixels larger gives -1.5
    // and so -1.
    QTest::newRow("one pixel larger") << QSize(581, 461) << QPoint(0, 0);
    QTest::newRow("three pixels larger") << QSize(583, 463) << QPoint(-1, -1);
    // With no picture the origin is the widget's centre, half of 580 x 460.
    QTest::newRow("no picture") << QSize() << QPoint(290, 230);
  }
  void pictureIsCentredTruncatingTowardZero() {
    QFETCH(QSize, picture);
    TImage image;
    image.resize(580, 460);
    // An invalid QSize means no picture is ever set.
    if (picture.isValid()) image.setPicture(QImage(picture, QImage::Format_Mono));
    QTEST(image.pictureOrigin(), "origin");
  }

  // The bottom-left pixel's colour lets the background through wherever it appears.
  void transparentByTheBottomLeftColour() {
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(white);
    // The bottom-left pixel is red, so every red pixel, including the one at (2, 0), is the
    // transparent colour.
    picture.setPixel(0, 1, red);
    picture.setPixel(2, 0, red);
    picture.setPixel(1, 0, blue);

    for (const bool transparent : {true, false}) {
      QWidget window;
      // A green filled background shows through wherever the image is transparent.
      window.setAutoFillBackground(true);
      QPalette palette = window.palette();
      palette.setColor(QPalette::Window, Qt::green);
      window.setPalette(palette);
      window.resize(3, 2);
      TImage image(&window);
      image.setGeometry(0, 0, 3, 2);
      image.setTransparent(transparent);
      image.setPicture(picture);
      const QImage shown = window.grab().toImage();
      // Transparent pixels must show the green window; with transparency off they stay red, while
      // blue and white are drawn either way.
      const QRgb key = transparent ? qRgb(0, 255, 0) : red;
      QCOMPARE(shown.pixel(0, 1), key);
      QCOMPARE(shown.pixel(2, 0), key);
      QCOMPARE(shown.pixel(1, 0), blue);
      QCOMPARE(shown.pixel(0, 0), white);
    }
  }

  void clickNeedsPressAndReleaseInside() {
    TImage image;
    image.resize(40, 20);
    QSignalSpy clicked(&image, &TImage::clicked);
    QTest::mouseClick(&image, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(clicked.count(), 1);
    QTest::mousePress(&image, Qt::LeftButton, {}, QPoint(10, 10));
    // The release at x = 60 lies outside the 40-pixel-wide image, so no second click is reported.
    QTest::mouseRelease(&image, Qt::LeftButton, {}, QPoint(60, 10));
    QCOMPARE(clicked.count(), 1);
  }
};

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
