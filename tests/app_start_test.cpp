// Starts the real program on the offscreen platform: it loads (with Tagwright), builds its
// windows, keeps running in its message loop, and ends when told to.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>
#include <signal.h>

class AppStartTest : public QObject {
  Q_OBJECT

private slots:
  void startsAndRunsUntilEnded_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM, the end of a session") << SIGTERM;
    QTest::newRow("SIGHUP, a closed terminal") << SIGHUP;
    QTest::newRow("SIGINT, Ctrl-C in the terminal") << SIGINT;
  }

  void startsAndRunsUntilEnded() {
    QFETCH(int, signal);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(PITCHGRID_BINARY, {});
    QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));

    // Still running after start-up: nothing failed to load and no error ended it.
    QVERIFY2(!program.waitForFinished(2000), program.readAllStandardError().constData());

    // The window is closed the normal way: the program ends with status 0.
    ::kill(static_cast<pid_t>(program.processId()), signal);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(!errors.contains("AddressSanitizer") && !errors.contains("runtime error"),
             errors.constData());
  }
};

QTEST_GUILESS_MAIN(AppStartTest)
#include "app_start_test.moc"
