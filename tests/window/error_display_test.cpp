// The application's default error handling: the displayed text, the message box, and how an
// error raised in a handler that a text write set off ends the whole chain.
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <exception>
#include <stdexcept>
#include <string>

#include "error_display.h"
#include "core/errors.h"

Q_DECLARE_METATYPE(std::exception_ptr)

class ErrorDisplayTest : public QObject {
  Q_OBJECT

private slots:
  void init() {
    messages_.clear();
    informative_.clear();
    app::ShowErrorMessage = [this](const QString& message) { messages_ << message; };
  }

  void fullStopIsAddedAfterCharactersThatSortAfterIt_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "'29.7' is not a valid integer value"
                            << "'29.7' is not a valid integer value.";
    QTest::newRow("apostrophe sorts before") << "x'" << "x'";
    QTest::newRow("full stop itself") << "Done." << "Done.";
    QTest::newRow("hyphen sorts before") << "range -" << "range -";
    QTest::newRow("slash sorts after") << "a/" << "a/.";
    QTest::newRow("digit") << "code 7" << "code 7.";
    QTest::newRow("Chinese") << QString::fromUtf8("无效") << QString::fromUtf8("无效.");
    QTest::newRow("beyond the BMP") << QString::fromUtf8("x😀") << QString::fromUtf8("x😀.");
    QTest::newRow("empty") << "" << "";
  }
  void fullStopIsAddedAfterCharactersThatSortAfterIt() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(app::DisplayedMessage(message), shown);
  }

  // A failed write tells the system's cause, and the file where the window knows it, under the
  // message that stays the same for every write error.
  void writeErrorsTellTheCauseAndTheFile_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("informative");
    QTest::newRow("full disk, file known")
        << std::make_exception_ptr(app::FileWriteError("No space left on device", "/media/card/75i1200d21cm.tiff"))
        << "No space left on device\nFile: /media/card/75i1200d21cm.tiff";
    QTest::newRow("no cause given") << std::make_exception_ptr(app::FileWriteError("", "/tmp/c.tiff"))
                                    << "File: /tmp/c.tiff";
    QTest::newRow("file not known") << std::make_exception_ptr(chart::WriteError("File too large"))
                                    << "File too large";
    QTest::newRow("not a write") << std::make_exception_ptr(chart::ConversionError("'x' is not a valid integer value"))
                                 << "";
  }
  void writeErrorsTellTheCauseAndTheFile() {
    QFETCH(std::exception_ptr, error);
    app::ShowErrorMessage = [this](const app::ErrorText& text) { informative_ << text.informative; };
    app::RunHandler([&] { std::rethrow_exception(error); });
    QFETCH(QString, informative);
    QCOMPARE(informative_, QStringList{informative});
  }

  // WritingFile names the file in a write error that leaves it, and lets every other error pass.
  void writingFileNamesTheFileOfAWriteError() {
    try {
      app::WritingFile("/tmp/c.tiff", [] { throw chart::WriteError("Input/output error"); });
      QFAIL("no error");
    } catch (const app::FileWriteError& e) {
      QCOMPARE(e.File(), QString("/tmp/c.tiff"));
      QCOMPARE(e.Cause(), std::string("Input/output error"));
      QCOMPARE(QString(e.what()), QString("Stream write error"));
    }
    QVERIFY_THROWS_EXCEPTION(chart::FileError,
                             app::WritingFile("/tmp/c.tiff", [] { throw chart::FileError("Cannot create file"); }));
  }

  void outOfMemoryHasItsOwnText() {
    app::RunHandler([] { throw std::bad_alloc(); });
    QCOMPARE(messages_, QStringList{"Out of memory."});
  }

  // The dispatch relies on Qt running a field's change handler inside setText, and only when
  // the text differs.
  void setTextFiresOnlyForADifferentTextAndAtOnce() {
    QLineEdit edit("75");
    int runs = 0;
    connect(&edit, &QLineEdit::textChanged, this, [&] { ++runs; });
    edit.setText("75");
    QCOMPARE(runs, 0);
    edit.setText("80");
    QCOMPARE(runs, 1);
  }

  // Field a's handler writes b, then c; b's handler fails. The chain stops where it failed: c is
  // never written, and the message is shown once, by the handler the user set off.
  void errorInAHandlerSetOffByAWriteEndsTheChainAndShowsOnce() {
    QLineEdit a, b, c;
    int c_runs = 0;
    connect(&a, &QLineEdit::textChanged, this, [&] {
      app::RunHandler([&] {
        app::WriteField([&] { b.setText("1"); });
        app::WriteField([&] { c.setText("1"); });
      });
    });
    connect(&b, &QLineEdit::textChanged, this, [&] {
      app::RunHandler([] { throw chart::ConversionError("'1' is not a valid integer value"); });
    });
    connect(&c, &QLineEdit::textChanged, this, [&] { app::RunHandler([&] { ++c_runs; }); });

    a.setText("x");
    QCOMPARE(messages_, QStringList{"'1' is not a valid integer value."});
    QCOMPARE(b.text(), QString("1"));
    QCOMPARE(c.text(), QString());
    QCOMPARE(c_runs, 0);

    // The window goes on: the next event is handled normally.
    messages_.clear();
    c.setText("2");
    QCOMPARE(c_runs, 1);
    QVERIFY(messages_.isEmpty());
  }

  void messageBoxIsCriticalTitledPitchgridWithOneOkButton_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("informative");
    QTest::newRow("conversion") << std::make_exception_ptr(chart::ConversionError("'' is not a valid floating point value"))
                                << "'' is not a valid floating point value." << "";
    QTest::newRow("write") << std::make_exception_ptr(app::FileWriteError("No space left on device", "/tmp/c.tiff"))
                           << "Stream write error." << "No space left on device\nFile: /tmp/c.tiff";
  }
  void messageBoxIsCriticalTitledPitchgridWithOneOkButton() {
    QFETCH(std::exception_ptr, error);
    app::ShowErrorMessage = default_display_;
    // Reads the box while it waits for the user, then answers it.
    QTimer::singleShot(0, this, [this] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box || !box->isVisible()) continue;
        box_icon_ = box->icon();
        box_title_ = box->windowTitle();
        box_text_ = box->text();
        box_informative_ = box->informativeText();
        box_buttons_ = box->buttons().size();
        box_ok_ = box->standardButton(box->buttons().value(0)) == QMessageBox::Ok;
        box->accept();
      }
    });
    app::RunHandler([&] { std::rethrow_exception(error); });
    QCOMPARE(box_icon_, QMessageBox::Critical);
    QCOMPARE(box_title_, QString("Pitchgrid"));
    QTEST(box_text_, "text");
    QTEST(box_informative_, "informative");
    QCOMPARE(box_buttons_, 1);
    QVERIFY(box_ok_);
  }

  // An exception that escapes an event outside the handlers is shown, not fatal.
  void strayExceptionInAnEventIsShown() {
    class Throwing : public QObject {
    public:
      bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("Stray failure");
        return QObject::event(event);
      }
    } receiver;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &event);
    QCOMPARE(messages_, QStringList{"Stray failure."});
  }

public:
  // The application's own display, kept before the tests replace it.
  static std::function<void(const app::ErrorText&)> default_display_;

private:
  QStringList messages_;
  QStringList informative_;
  QMessageBox::Icon box_icon_ = QMessageBox::NoIcon;
  QString box_title_;
  QString box_text_;
  QString box_informative_;
  qsizetype box_buttons_ = 0;
  bool box_ok_ = false;
};

std::function<void(const app::ErrorText&)> ErrorDisplayTest::default_display_;

int main(int argc, char** argv) {
  app::TApplication application(argc, argv);
  ErrorDisplayTest::default_display_ = app::ShowErrorMessage;
  ErrorDisplayTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "error_display_test.moc"
