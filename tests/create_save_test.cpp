// Create and Save from the main window: the page, the preview and where it is drawn, the
// errors and what each leaves as it was, the proposed names, the progress bar and the file.
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

#include <memory>
#include <optional>

#include "error_display.h"
#include "fields.h"
#include "file_size_limit.h"
#include "parameters/chart_parameters.h"
#include "tagwright.h"
#include "tiff_reader.h"
#include "unit1.h"

class CreateSaveTest : public QObject {
  Q_OBJECT

private:
  TForm6& f() { return *form_; }

  // The dialog's answer for the next Save: a path in the temporary folder, or a cancel.
  void Answer(std::optional<QString> path) {
    ShowSaveDialog = [this, path](QFileDialog&, const QString& proposed) {
      proposed_ << proposed;
      return path;
    };
  }

  void SetFields(const char* width, const char* height, const char* dpi, const char* lpi = "75",
                 const char* strips = nullptr, const char* step = "0.1") {
    f().Edit4->setText(width);
    f().Edit5->setText(height);
    f().ComboBox2->lineEdit()->setText(dpi);
    f().Edit1->setText(lpi);
    if (strips) f().Edit2->setText(strips);
    f().Edit3->setText(step);
  }

  void Create() { QTest::mouseClick(f().Button5, Qt::LeftButton); }
  void Save() { QTest::mouseClick(f().Button1, Qt::LeftButton); }

private slots:
  void init() {
    app::CurrentDpi = 0;
    messages_.clear();
    proposed_.clear();
    OutputFileName.clear();
    informative_.clear();
    app::ShowErrorMessage = [this](const app::ErrorText& text) {
      messages_ << text.message;
      informative_ << text.informative;
    };
    form_ = std::make_unique<TForm6>();
    Form6 = form_.get();
    form_->show();
    QVERIFY(dir_.isValid());
  }

  void cleanup() {
    Form6 = nullptr;
    form_.reset();
  }

  void createShowsTheCentredPreview_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("dpi");
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QSize>("preview");
    QTest::addColumn<QPoint>("origin");
    QTest::newRow("A4 1200") << "A4" << "1200" << QSize(9921, 13701) << QSize(330, 456) << QPoint(125, 2);
    QTest::newRow("A4 300") << "A4" << "300" << QSize(2480, 3425) << QSize(330, 456) << QPoint(125, 2);
    QTest::newRow("A3 1200") << "A3" << "1200" << QSize(13701, 19843) << QSize(456, 661) << QPoint(62, -100);
  }

  void createShowsTheCentredPreview() {
    QFETCH(QString, preset);
    QFETCH(QString, dpi);
    f().ComboBox1->choose(f().ComboBox1->findText(preset));
    f().ComboBox2->lineEdit()->setText(dpi);
    Create();
    QVERIFY(messages_.isEmpty());
    QFETCH(QSize, page);
    QFETCH(QSize, preview);
    QFETCH(QPoint, origin);
    QCOMPARE(QSize(int(f().PageBitmap->Width()), int(f().PageBitmap->Height())), page);
    QCOMPARE(f().Image1->picture().size(), preview);
    QCOMPARE(f().Image1->pictureOrigin(), origin);
    QCOMPARE(f().Image1->size(), QSize(580, 460));
    QVERIFY(f().Button1->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void atFortyDpiThePreviewIsThePage() {
    SetFields("21", "29", "40");
    Create();
    const QImage& preview = f().Image1->picture();
    QCOMPARE(preview.size(), QSize(331, 457));
    for (int y = 0; y < 457; ++y)
      for (int x = 0; x < 331; ++x)
        QCOMPARE(preview.pixelIndex(x, y), f().PageBitmap->Pixel(x, y) == chart::Colour::White ? 1 : 0);
  }

  void createErrorsLeaveTheChartAsItWas_data() {
    QTest::addColumn<QStringList>("fields");  // width, height, dpi, lpi, strips, step
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("dpi_after");
    QTest::newRow("width") << QStringList{"2l", "29", "1200", "75", "58", "0.1"}
                           << "'2l' is not a valid floating point value." << 300;
    QTest::newRow("all wrong") << QStringList{"x", "29", "y", "75", "58", "z"}
                               << "'x' is not a valid floating point value." << 300;
    QTest::newRow("dpi") << QStringList{"21", "29", "12OO", "75", "58", "0.1"}
                         << "'12OO' is not a valid integer value." << 300;
    QTest::newRow("lpi after a new dpi") << QStringList{"21", "29", "600", "", "58", "0.1"}
                                         << "'' is not a valid floating point value." << 600;
    QTest::newRow("strips") << QStringList{"21", "29", "720", "75", "5 8", "0.1"}
                            << "'5 8' is not a valid integer value." << 720;
    QTest::newRow("zero width") << QStringList{"0", "29", "360", "75", "58", "0.1"}
                                << "Floating point division by zero." << 360;
  }

  // A first good Create at 300 DPI, then one that fails: the page, the preview and Save stay.
  void createErrorsLeaveTheChartAsItWas() {
    QFETCH(QStringList, fields);
    SetFields("21", "29", "300");
    Create();
    const QImage first_preview = f().Image1->picture();
    QCOMPARE(f().PageBitmap->Width(), 2480);

    f().Edit4->setText(fields[0]);
    f().Edit5->setText(fields[1]);
    f().ComboBox2->lineEdit()->setText(fields[2]);
    f().Edit1->setText(fields[3]);
    f().Edit2->setText(fields[4]);
    f().Edit3->setText(fields[5]);
    messages_.clear();
    Create();
    QFETCH(QString, message);
    QFETCH(int, dpi_after);
    QCOMPARE(messages_, QStringList{message});
    QCOMPARE(app::CurrentDpi, dpi_after);
    QCOMPARE(f().PageBitmap->Width(), 2480);
    QCOMPARE(f().Image1->picture(), first_preview);
    QVERIFY(f().Button1->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // A chart stopped while drawing leaves no page, so Save cannot write half a chart as whole.
  void aChartStoppedWhileDrawingCannotBeSaved() {
    SetFields("21", "29", "300");
    Create();
    f().Edit3->setText("9e14");  // strip LPIs past 64 bits
    messages_.clear();
    Create();
    QCOMPARE(messages_, QStringList{"Invalid floating point operation."});
    QCOMPARE(f().PageBitmap->Width(), 0);
    QVERIFY(f().Button1->isEnabled());
    messages_.clear();
    Answer(dir_.filePath("half.tiff"));
    Save();
    QCOMPARE(messages_, QStringList{"The chart has no pixels (width or height 0): there is nothing to save."});
    QVERIFY(!QFileInfo::exists(dir_.filePath("half.tiff")));
  }

  void proposedNames_data() {
    QTest::addColumn<QString>("lpi");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("name");
    QTest::newRow("defaults") << "75" << "21" << "75i40d21cm.tiff";
    QTest::newRow("75.5") << "75.5" << "21" << "76i40d21cm.tiff";
    QTest::newRow("76.5") << "76.5" << "21" << "76i40d21cm.tiff";
    QTest::newRow("74.5") << "74.5" << "21" << "74i40d21cm.tiff";
    QTest::newRow("21.0") << "75" << "21.0" << "75i40d21.0cm.tiff";
  }

  // The name comes from the fields as they were at Create.
  void proposedNames() {
    QFETCH(QString, lpi);
    QFETCH(QString, width);
    QFETCH(QString, name);
    SetFields(width.toUtf8(), "29", "40", lpi.toUtf8());
    Create();
    Answer(std::nullopt);
    Save();
    QCOMPARE(proposed_, QStringList{name});
  }

  // What the fields say after Create does not relabel the chart: not the LPI arrow, not a new
  // width, not a DPI box read again (here by a new step). The name and the file's resolution are
  // those the pixels were drawn at, so the chart prints at its size.
  void saveLabelsTheChartAsCreated() {
    SetFields("21", "29", "300", "75");
    Create();
    QTest::mouseClick(f().UpDown1->upButton(), Qt::LeftButton);
    QCOMPARE(f().Edit1->text(), QString("80"));
    f().Edit4->setText("29");
    f().ComboBox2->lineEdit()->setText("600");
    f().Edit3->setText("0.2");  // Edit1Change reads the DPI box again
    QCOMPARE(app::CurrentDpi, 600);
    const QString path = dir_.filePath("created.tiff");
    Answer(path);
    Save();
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(proposed_, QStringList{"75i300d21cm.tiff"});
    const TiffFile file = ReadTiff(QFile::encodeName(path).toStdString());
    QVERIFY2(file.error.empty(), file.error.c_str());
    QCOMPARE(file.width, 2480u);
    QCOMPARE(file.x_resolution, 300.0f);
    QCOMPARE(file.y_resolution, 300.0f);
  }

  void cancelChangesNothing() {
    SetFields("21", "29", "40");
    Create();
    OutputFileName = "earlier.tiff";
    Answer(std::nullopt);
    Save();
    QCOMPARE(OutputFileName, QString("earlier.tiff"));
    QVERIFY(f().Button1->isEnabled());
    QCOMPARE(f().ProgressBar1->value(), 0);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(messages_.isEmpty());
  }

  // A page of three rows (0.2 cm at 40 DPI): the bar before each row, then back to 0.
  void progressMovesBeforeEachRow() {
    SetFields("21", "0.2", "40");
    messages_.clear();  // the fractional height's strip-count error
    Create();
    QCOMPARE(f().PageBitmap->Height(), 3);
    QList<int> values;
    connect(f().ProgressBar1, &QProgressBar::valueChanged, this, [&](int v) { values << v; });
    const QString path = dir_.filePath("three.tiff");
    Answer(path);
    Save();
    QCOMPARE(values, (QList<int>{33, 67, 0}));
    QCOMPARE(OutputFileName, path);
    QCOMPARE(QFileInfo(path).size(), qint64{tagwright::HeaderBytes(tagwright::kBilevel)} + 3 * 42);
    QVERIFY(!f().Button1->isEnabled());
  }

  void aFolderThatCannotBeWrittenKeepsSaveEnabled() {
    SetFields("21", "29", "40");
    Create();
    const QString path = dir_.filePath("missing/chart.tiff");
    Answer(path);
    Save();
    QCOMPARE(messages_, QStringList{"Cannot create file \"" + path + "\". No such file or directory."});
    QCOMPARE(OutputFileName, path);
    QVERIFY(f().Button1->isEnabled());
    QCOMPARE(f().ProgressBar1->value(), 0);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // A FIFO chosen in the dialog is refused before anything is written, naming the file chosen
  // and what it is; nothing waits on the FIFO.
  void aFifoChosenIsRefusedByItsName() {
    SetFields("21", "29", "40");
    Create();
    const QString path = dir_.filePath("pipe.tiff");
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    Answer(path);
    Save();
    QCOMPARE(messages_, QStringList{"Cannot create file \"" + path + "\". Not a regular file (a FIFO, device or socket)"});
    QCOMPARE(informative_, QStringList{""});
    QVERIFY(f().Button1->isEnabled());
    QFile::remove(path);
  }

  // A disk that fills up (a file-size limit here): the error once, with the system's cause and
  // the file under it, the chart that was there untouched, Save still there to try again, the bar
  // and cursor back.
  void aFailedWriteKeepsSaveEnabled() {
    const QString path = dir_.filePath("kept.tiff");
    {
      QFile old(path);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("the last good chart");
    }
    SetFields("21", "29", "300");
    Create();
    Answer(path);
    {
      const FileSizeLimit limit(4096);
      QVERIFY(limit.IsSet());
      Save();
    }
    QCOMPARE(messages_, QStringList{"Stream write error."});
    QCOMPARE(informative_, QStringList{"File too large\nFile: " + path});
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the last good chart"));
    QVERIFY(QDir(dir_.path()).entryList({".kept.tiff.*"}, QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(f().Button1->isEnabled());
    QCOMPARE(f().ProgressBar1->value(), 0);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // A file named "-" is a file like any other: the window never writes to standard output.
  void aFileNamedDashIsAFile() {
    SetFields("21", "0.2", "40");
    Create();
    messages_.clear();  // the fractional height's strip-count error
    const QString was = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    Answer(QString("-"));
    Save();
    QVERIFY(QDir::setCurrent(was));
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(QFileInfo(dir_.filePath("-")).size(), qint64{tagwright::HeaderBytes(tagwright::kBilevel)} + 3 * 42);
  }

  // The user's way: type the fields, press Create, press Save, and read the file back.
  void endToEnd() {
    f().Edit4->selectAll();
    QTest::keyClicks(f().Edit4, "10");
    f().Edit5->selectAll();
    QTest::keyClicks(f().Edit5, "8");
    QCOMPARE(f().Edit2->text(), QString("16"));
    f().ComboBox2->lineEdit()->selectAll();
    QTest::keyClicks(f().ComboBox2->lineEdit(), "600");
    f().Edit1->selectAll();
    QTest::keyClicks(f().Edit1, "60");
    Create();
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    const QString path = dir_.filePath("chart.tiff");
    Answer(path);
    Save();
    QCOMPARE(proposed_, QStringList{"60i600d10cm.tiff"});
    QVERIFY(messages_.isEmpty());

    const TiffFile file = ReadTiff(QFile::encodeName(path).toStdString());
    QVERIFY2(file.error.empty(), file.error.c_str());
    QCOMPARE(file.width, 2362u);
    QCOMPARE(file.height, 1890u);
    QCOMPARE(file.x_resolution, 600.0f);
    for (std::uint32_t y = 0; y < file.height; y += 37)
      for (std::uint32_t x = 0; x < file.width; x += 11)
        QCOMPARE(file.Bit(x, y), f().PageBitmap->Pixel(x, y) == chart::Colour::Black);
  }

private:
  std::unique_ptr<TForm6> form_;
  QStringList messages_;
  QStringList informative_;
  QStringList proposed_;
  QTemporaryDir dir_;
};

QTEST_MAIN(CreateSaveTest)
#include "create_save_test.moc"
