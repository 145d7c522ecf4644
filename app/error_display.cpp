/*
 * Shows exceptions in a message box and delays those raised inside a field write. RunHandler
 * catches a handler's error. While WriteField is running (g_write_depth above zero), the error is
 * stored in g_pending. Otherwise ShowCurrentError builds an ErrorText from ErrorMessage,
 * DisplayedMessage and InformativeText and passes it to ShowErrorMessage. Once the write returns,
 * WriteField raises the stored error. TApplication::notify catches anything that escapes an event.
 */
#include "error_display.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>

#include <new>
#include <stdexcept>
#include <utility>

#include "core/errors.h"

namespace app {

namespace {

void ShowMessageBox(const ErrorText& text) {
  // The box's own texts are in the windows' language; the messages of errors stay as raised.
  QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("app::ErrorDisplay", "Pitchgrid"), text.message,
                  QMessageBox::Ok, QApplication::activeWindow());
  // The informative text is set only when it exists, so other errors show the message alone.
  if (!text.informative.isEmpty()) box.setInformativeText(text.informative);
  box.exec();
}

// Writes in progress, and the error of a handler that one of them set off.
int g_write_depth = 0;
// Only the first error is kept; errors from later handlers in the same write are dropped.
std::exception_ptr g_pending;

}  // namespace

std::function<void(const ErrorText& text)> ShowErrorMessage = ShowMessageBox;

void WritingFile(const QString& file, const std::function<void()>& write) {
  try {
    write();
  } catch (const FileWriteError&) {
    throw;
  } catch (const chart::WriteError& e) {
    throw FileWriteError(e.Cause(), file);
  }
}

QString DisplayedMessage(const QString& message) {
  if (message.isEmpty()) return message;
  // The last code point, a surrogate pair taken whole.
  const auto last = message.toUcs4().back();
  // For example, "Disk full" becomes "Disk full.", while "Done." and "(x)" stay unchanged, because
  // '.' and ')' do not sort after '.'.
  return last > U'.' ? message + QLatin1Char('.') : message;
}

QString ErrorMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return QString::fromUtf8(chart::ResourceError::kOutOfMemory);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QCoreApplication::translate("app::ErrorDisplay", "Unknown error");
  }
}

QString InformativeText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const chart::WriteError& e) {
    QStringList lines;
    if (!e.Cause().empty()) lines << QString::fromStdString(e.Cause());
    if (const auto* file = dynamic_cast<const FileWriteError*>(&e))
      lines << QCoreApplication::translate("app::ErrorDisplay", "File: %1").arg(file->File());
    return lines.join(QLatin1Char('\n'));
  } catch (...) {
    return {};
  }
}

void ShowCurrentError() {
  const std::exception_ptr error = std::current_exception();
  const ErrorText text{DisplayedMessage(ErrorMessage(error)), InformativeText(error)};
  if (ShowErrorMessage) ShowErrorMessage(text);
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    if (g_write_depth > 0) {
      if (!g_pending) g_pending = std::current_exception();
    } else {
      ShowCurrentError();
    }
  }
}

void WriteField(const std::function<void()>& write) {
  struct Depth {
    Depth() { ++g_write_depth; }
    ~Depth() { --g_write_depth; }
  };
  try {
    Depth depth;
    write();
  } catch (...) {
    // When the write fails by itself, its own error wins and any stored handler error is
    // discarded. By this point Depth has already restored the counter.
    g_pending = nullptr;
    throw;
  }
  // std::exchange clears the stored error before it is raised, so the next write starts with none.
  if (g_pending) std::rethrow_exception(std::exchange(g_pending, nullptr));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentError();
    return false;
  }
}

}  // namespace app
