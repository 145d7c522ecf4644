// The application's default error handling: every event handler runs through RunHandler, and
// an error that leaves it is shown in one message box. No exception passes through Qt's
// signal or event code.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "core/errors.h"

namespace app {

// What the message box shows: the message, and under it the informative text, which only some
// errors have (a failed write: the system's cause and the file).
struct ErrorText {
  QString message;
  QString informative;
  // A recorder that wants only the message takes a QString.
  operator QString() const { return message; }
};

// A write that failed on a file the user named: shown as any write error ("Stream write error"),
// with the system's cause and the file as the informative text.
class FileWriteError : public chart::WriteError {
public:
  FileWriteError(std::string cause, QString file) : chart::WriteError(std::move(cause)), file_(std::move(file)) {}
  const QString& File() const { return file_; }

private:
  QString file_;
};

// Runs a write of file: a chart::WriteError that leaves it is raised again as a FileWriteError
// naming the file.
void WritingFile(const QString& file, const std::function<void()>& write);

// The message as the box shows it: a full stop is added when the last character sorts after
// '.' (by code point), so texts that end in a letter read as a sentence.
QString DisplayedMessage(const QString& message);

// The text the user sees for an exception.
QString ErrorMessage(const std::exception_ptr& error);

// The informative text for an exception: the cause of a write error, and the file where it is
// known; empty for the others.
QString InformativeText(const std::exception_ptr& error);

// Shows a message, already in its displayed form. The default is a modal critical message box
// titled "Pitchgrid" with an OK button, and the informative text under the message where there is
// one; tests put a recorder here instead.
extern std::function<void(const ErrorText& text)> ShowErrorMessage;

// Shows the exception that is being handled.
void ShowCurrentError();

// Runs an event handler. An error that leaves it is shown, unless the handler was set off by a
// text write of another handler (inside WriteField): then the error is kept and WriteField
// raises it again once the write returns, so the whole chain stops where the error arose and
// the message appears once.
void RunHandler(const std::function<void()>& handler);

// Writes a field (the write may run that field's change handler at once, through RunHandler).
// Raises the error of a handler that the write set off.
void WriteField(const std::function<void()>& write);

// The application object: a backstop that shows an exception escaping any event, so none
// ends the program.
class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace app
