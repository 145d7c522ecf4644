// Pitchgrid: starts the application with its main window and the hidden help window.
#include <QGuiApplication>
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include "Unit2.h"
#include "error_display.h"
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
