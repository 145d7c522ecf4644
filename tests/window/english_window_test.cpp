// The windows in English (--language en): every text they show comes from the translation, and
// each fits its control in the window's font, so none is cut and none runs into another control.
#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>

#include <memory>

#include "Unit2.h"
#include "error_display.h"
#include "language.h"
#include "unit1.h"

namespace {

bool HasChinese(const QString& text) {
  for (const uint c : text.toUcs4())
    if (QChar::script(c) == QChar::Script_Han) return true;
  return false;
}

// Every text a window shows: titles, hints, labels, buttons, list items and the memo.
QStringList ShownTexts(const QWidget& window) {
  QStringList texts{window.windowTitle(), window.toolTip()};
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    texts << w->toolTip();
    if (const auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) texts << edit->text();
    if (const auto* memo = qobject_cast<const QTextEdit*>(w)) texts << memo->toPlainText();
    if (const auto* list = qobject_cast<const QComboBox*>(w))
      for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
  }
  return texts;
}

// Where a label draws its text, in its parent's coordinates: across, the advance of the text where
// the alignment puts it; up and down, the ink of its glyphs on the line's baseline.
QRect DrawnText(const QLabel& label) {
  const QFontMetrics metrics = label.fontMetrics();
  const QRect line = metrics.boundingRect(label.contentsRect(), int(label.alignment()), label.text());
  const QRect ink = metrics.tightBoundingRect(label.text());
  const int baseline = line.top() + metrics.ascent();
  return QRect(line.left(), baseline + ink.top(), line.width(), ink.height()).translated(label.pos());
}

}  // namespace

class EnglishWindowTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { QVERIFY(app::UseLanguage(translation_, app::Language::kEnglish)); }

  void init() {
    messages_.clear();
    app::ShowErrorMessage = [this](const QString& message) { messages_ << message; };
    main_ = std::make_unique<TForm6>();
    Form6 = main_.get();
    help_ = std::make_unique<TForm2>();
    Form2 = help_.get();
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
  }

  void cleanup() {
    Form2 = nullptr;
    Form6 = nullptr;
    help_.reset();
    main_.reset();
  }

  // A text left out of the translation would show in Chinese.
  void everyTextIsEnglish() {
    main_->WriteText(main_->Edit5, "30");  // the range label, which the window writes itself
    for (const QWidget* window : {static_cast<QWidget*>(main_.get()), static_cast<QWidget*>(help_.get())})
      for (const QString& text : ShownTexts(*window)) QVERIFY2(!HasChinese(text), qPrintable(text));

    TForm6& f = *main_;
    const struct {
      QString shown;
      const char* english;
    } samples[] = {{f.Label1->text(), "Paper:"},        {f.Label2->text(), "Width"},
                   {f.Label8->text(), "cm"},            {f.Button5->text(), "Create"},
                   {f.Button1->text(), "Save"},         {f.Button2->text(), "Help"},
                   {f.ComboBox1->itemText(5), "Other"}, {f.Label10->text(), "LPI range:   72 - 77.9"},
                   {help_->windowTitle(), "Help"}};
    for (const auto& [shown, english] : samples) QCOMPARE(shown, QString(english));
    QVERIFY(help_->Memo1->toPlainText().contains("Pitch test procedure"));
    QVERIFY(messages_.isEmpty());
  }

  // The design caption and the range labels from the narrowest to the widest the fields give.
  void rangeLabelsFitTheLabel_data() {
    QTest::addColumn<QString>("lpi");
    QTest::addColumn<QString>("step");
    QTest::newRow("design caption") << QString() << QString();
    QTest::newRow("defaults") << "75" << "0.1";
    QTest::newRow("four decimals") << "75" << "0.0001";
    QTest::newRow("hundreds") << "300" << "1";
  }

  void rangeLabelsFitTheLabel() {
    QFETCH(QString, lpi);
    QFETCH(QString, step);
    TForm6& f = *main_;
    if (!lpi.isEmpty()) {
      f.WriteText(f.Edit1, lpi);
      f.WriteText(f.Edit3, step);
    }
    QVERIFY(messages_.isEmpty());
    QVERIFY2(f.Label10->contentsRect().contains(DrawnText(*f.Label10).translated(-f.Label10->pos())),
             qPrintable(f.Label10->text()));
  }

  // Each label and button holds its text inside its own rectangle, and no text reaches into
  // another control.
  void noTextIsCutOrOverlaps() {
    QList<QPair<QString, QRect>> drawn;
    for (QLabel* label : main_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      const QRect text = DrawnText(*label);
      QVERIFY2(label->geometry().contains(text), qPrintable(label->text()));
      drawn << qMakePair(label->text(), text);
    }
    for (QAbstractButton* button : main_->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
      QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
      drawn << qMakePair(button->text(), button->geometry());
    }
    for (const auto& [text, rect] : drawn)
      for (const QWidget* other : main_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other->isHidden() || other->geometry().contains(rect)) continue;
        QVERIFY2(!other->geometry().intersects(rect), qPrintable(text + " runs into " + other->objectName()));
      }
  }

  // The presets' names take no more of the list's field than in Chinese, where "8' x 10'" is
  // already wider than the field and scrolls in it.
  void presetNamesNoWiderThanInChinese() {
    QCoreApplication::removeTranslator(&translation_);
    const TForm6 chinese;
    QCoreApplication::installTranslator(&translation_);
    const QComboBox& list = *main_->ComboBox1;
    QCOMPARE(list.count(), chinese.ComboBox1->count());
    for (int i = 0; i < list.count(); ++i) {
      const int width = list.fontMetrics().horizontalAdvance(list.itemText(i));
      QVERIFY2(width <= list.lineEdit()->width() ||
                   width <= list.fontMetrics().horizontalAdvance(chinese.ComboBox1->itemText(i)),
               qPrintable(list.itemText(i)));
    }
  }

  // The memo has no scroll bars: the whole procedure shows, each line on one line of the box.
  void helpTextShowsWhole() {
    QTest::mouseClick(main_->Button2, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(help_.get()));
    const QTextEdit& memo = *help_->Memo1;
    const QTextDocument& text = *memo.document();
    const QAbstractTextDocumentLayout& layout = *text.documentLayout();
    QCOMPARE(text.blockCount(), 32);
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
      QVERIFY2(block.layout()->lineCount() == 1, qPrintable(block.text()));
    QVERIFY2(layout.documentSize().height() <= memo.viewport()->height(),
             qPrintable(QString("text is %1 pixels high").arg(layout.documentSize().height())));
    QCOMPARE(memo.verticalScrollBar()->maximum(), 0);
    QCOMPARE(memo.horizontalScrollBar()->maximum(), 0);
  }

  // The engine's messages are English already and stay as they are.
  void errorsKeepTheEnginesEnglish() {
    QTest::keyClick(main_->Edit1, Qt::Key_X);
    QCOMPARE(messages_, QStringList{"'75x' is not a valid floating point value."});
  }

private:
  QTranslator translation_;
  std::unique_ptr<TForm6> main_;
  std::unique_ptr<TForm2> help_;
  QStringList messages_;
};

QTEST_MAIN(EnglishWindowTest)
#include "english_window_test.moc"
