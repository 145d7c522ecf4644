// Pitchgrid: starts the application with its main window and the hidden help window.
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTranslator>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "Unit2.h"
#include "error_display.h"
#include "language.h"
#include "parameters/number_text.h"
#include "unit1.h"

namespace {

// The end of a desktop session sends SIGTERM, a closed terminal SIGHUP and Ctrl-C in it SIGINT:
// the window is then closed as the user would close it, after a Save under way has finished, so
// no file is left half written. The handler only writes to a pipe; the message loop closes.
int g_terminate_pipe[2] = {-1, -1};

void OnTerminate(int) { [[maybe_unused]] const ssize_t n = write(g_terminate_pipe[1], "x", 1); }

}  // namespace

int main(int argc, char** argv) {
  app::TApplication application(argc, argv);
  const app::StartOptions options = app::ReadStartOptions(QCoreApplication::arguments());
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "pitchgrid: %s\n", qPrintable(options.error));
    return 1;
  }
  if (options.help) {
    std::fputs(qPrintable(options.usage), stdout);
    return 0;
  }
  // Before the windows are built: their texts are translated as they are set up.
  QTranslator translation;
  if (!app::UseLanguage(translation, options.language)) {
    std::fputs("pitchgrid: the English translation could not be loaded\n", stderr);
    return 1;
  }
  // Lets the desktop match the window with its installed entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("example.pitchgrid.Pitchgrid"));
  chart::ReadDecimalSeparator();

  TForm6 form6;
  Form6 = &form6;
  form6.show();

  TForm2 form2;
  Form2 = &form2;

  std::unique_ptr<QSocketNotifier> terminate;
  if (pipe2(g_terminate_pipe, O_CLOEXEC) == 0) {
    terminate = std::make_unique<QSocketNotifier>(g_terminate_pipe[0], QSocketNotifier::Read);
    QObject::connect(terminate.get(), &QSocketNotifier::activated, &form6, [&form6] { form6.close(); });
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) std::signal(signal, OnTerminate);
  }

  return application.exec();
}
