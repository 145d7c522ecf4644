// Starts the real program on the offscreen platform: it loads (with Tagwright), builds its
// windows, keeps running in its message loop, and ends when told to; arguments it cannot follow
// end it at once.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>
#include <signal.h>

class AppStartTest : public QObject {
  Q_OBJECT

private slots:
  void startsAndRunsUntilEnded_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("SIGTERM, the end of a session") << SIGTERM << QStringList{};
    QTest::newRow("SIGHUP, a closed terminal") << SIGHUP << QStringList{};
    QTest::newRow("SIGINT, Ctrl-C in the terminal") << SIGINT << QStringList{};
    // The translation is found in the build tree, or the program would end at once.
    QTest::newRow("in English") << SIGTERM << QStringList{"--language", "en"};
    QTest::newRow("in Chinese, asked for") << SIGTERM << QStringList{"--language=zh"};
  }

  void startsAndRunsUntilEnded() {
    QFETCH(int, signal);
    QFETCH(QStringList, arguments);
    QProcess program;
    Start(program, arguments);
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

  // Arguments it cannot follow end it at once with status 1 and the reason, before any window.
  void refusesWhatItCannotFollow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown language") << QStringList{"--language", "fr"}
        << "pitchgrid: Unknown language 'fr' for --language: use en (English) or zh (Chinese)\n";
    QTest::newRow("empty language") << QStringList{"--language="}
        << "pitchgrid: Unknown language '' for --language: use en (English) or zh (Chinese)\n";
    QTest::newRow("no language") << QStringList{"--language"} << "pitchgrid: Missing value after '--language'.\n";
    QTest::newRow("unknown option") << QStringList{"--lang", "en"} << "pitchgrid: Unknown option 'lang'.\n";
    QTest::newRow("a file") << QStringList{"chart.tiff"}
        << "pitchgrid: Unexpected argument 'chart.tiff': the program takes no files\n";
  }

  void refusesWhatItCannotFollow() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QProcess program;
    Start(program, arguments);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(program.readAllStandardError().endsWith(error.toUtf8()), qPrintable(error));
  }

  void helpListsTheLanguages() {
    QProcess program;
    Start(program, {"--help"});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().contains("--language <zh|en>"));
  }

private:
  static void Start(QProcess& program, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(PITCHGRID_BINARY, arguments);
  }
};

QTEST_GUILESS_MAIN(AppStartTest)
#include "app_start_test.moc"
