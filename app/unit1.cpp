#include "unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>
#include <QUrl>

#include <cstring>
#include <iterator>
#include <limits>

#include "Unit2.h"
#include "controls.h"
#include "pictures/preview.h"
#include "error_display.h"
#include "fields.h"
#include "files/chart_file.h"
#include "job/chart_job.h"
#include "job/chart_run.h"
#include "job/chart_plan.h"
#include "job/chart_request.h"
#include "parameters/chart_parameters.h"
#include "core/errors.h"
#include "parameters/number_text.h"

TForm6* Form6 = nullptr;

QString OutputFileName;

std::function<std::optional<QString>(QFileDialog& dialog, const QString& proposed)> ShowSaveDialog =
    [](QFileDialog& dialog, const QString& proposed) -> std::optional<QString> {
  dialog.selectFile(proposed);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
};

const char* const kMakerWebAddress = "https://pitchgrid.example/";

// The pictures are compiled into this library; a static library has to register them itself.
// (Outside any namespace: the macro declares the registration function.)
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Paper presets by item index of ComboBox1: width and height in whole centimetres. A2 and A1
// put the longer side in the width.
struct PaperPreset {
  const char* width;
  const char* height;
};
constexpr PaperPreset kPaperPresets[] = {
    {"21", "29"},  // A4
    {"29", "42"},  // A3
    {"23", "25"},  // 8' x 10'
    {"58", "42"},  // A2
    {"84", "58"},  // A1
};

// The window's background colour for read-only counts: the scroll-bar grey.
const QColor kScrollBarColour(0xC8, 0xC8, 0xC8);

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// The hourglass over the whole program from Start() until the command ends, however it ends.
class BusyCursor {
public:
  BusyCursor() = default;
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
  ~BusyCursor() { End(); }
  void Start() {
    if (!busy_) QApplication::setOverrideCursor(Qt::WaitCursor);
    busy_ = true;
  }
  void End() {
    if (busy_) QApplication::restoreOverrideCursor();
    busy_ = false;
  }

private:
  bool busy_ = false;
};

// The one-bit raster as a picture: 0 black, 1 white, leftmost pixel in the top bit, as in the
// raster itself. The picture owns its copy of the pixels.
QImage ToImage(const chart::Raster& raster) {
  if (raster.Width() == 0 || raster.Height() == 0) return {};
  if (raster.Width() > std::numeric_limits<int>::max() || raster.Height() > std::numeric_limits<int>::max())
    throw chart::ResourceError(chart::ResourceError::kOutOfSystemResources);
  QImage image(static_cast<int>(raster.Width()), static_cast<int>(raster.Height()), QImage::Format_Mono);
  if (image.isNull()) throw chart::ResourceError(chart::ResourceError::kOutOfSystemResources);
  image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < image.height(); ++y) std::memcpy(image.scanLine(y), raster.Row(y), raster.RowBytes());
  return image;
}

// Where the drawn chart goes: the path chosen. The dialog gives a full path; any other that reads
// as the command's standard output ("-") is still a file in the folder.
chart::OutputTarget SavedChartTarget(const QString& path) {
  const std::string file = QFile::encodeName(path).toStdString();
  return {file == chart::kStandardOutput ? "./" + file : file, file};
}

}  // namespace

TForm6::TForm6(QWidget* parent) : QWidget(parent) {
  InitResources();
  setupUi(this);

  // Sizeable, with the system menu and the close box only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  move(240, 110);
  setFont(WindowFont());

  // The drop-down lists show their design text with no item selected.
  ComboBox1->setDesignText(ComboBox1->currentText());
  ComboBox2->setDesignText(ComboBox2->currentText());

  QPalette palette = Edit2->palette();
  palette.setColor(QPalette::Base, kScrollBarColour);
  Edit2->setPalette(palette);

  // Numbers only: no input method composes text in these fields.
  QWidget* const numeric_fields[] = {ComboBox2, ComboBox2->lineEdit(), Edit1, Edit3, Edit4, Edit5};
  for (QWidget* field : numeric_fields) field->setAttribute(Qt::WA_InputMethodEnabled, false);

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setNameFilter(QStringLiteral("Tiff(*.tiff)"));
  // A name typed without an extension gets ".tiff"; replacing a file is confirmed first.
  SaveDialog1->setDefaultSuffix(QStringLiteral("tiff"));
  SaveDialog1->setSizeGripEnabled(true);

  Image2->setPicture(QImage(QStringLiteral(":/banner.png")));
  Image3->setPicture(QImage(QStringLiteral(":/corner_stamp.pbm")));
  setMinimumSize(SmallestClearSize());

  // Bound only now that every field holds its default, so building the window runs no handler.
  UpDown1->setAssociate(Edit1, [this](QLineEdit* edit, const QString& text) {
    app::RunHandler([&] { WriteText(edit, text); });
  });
  const auto bind = [this](auto* sender, auto signal, void (TForm6::*handler)()) {
    connect(sender, signal, this, [this, handler] { app::RunHandler([&] { (this->*handler)(); }); });
  };
  bind(ComboBox1, &TComboBox::changed, &TForm6::ComboBox1Change);
  bind(Edit5, &QLineEdit::textChanged, &TForm6::Edit5Change);
  bind(Edit1, &QLineEdit::textChanged, &TForm6::Edit1Change);
  bind(Edit2, &QLineEdit::textChanged, &TForm6::Edit1Change);
  bind(Edit3, &QLineEdit::textChanged, &TForm6::Edit1Change);
  bind(Button5, &QPushButton::clicked, &TForm6::Button5Click);
  bind(Button1, &QPushButton::clicked, &TForm6::Button1Click);
  bind(Button2, &QPushButton::clicked, &TForm6::Button2Click);
  bind(Image2, &TImage::clicked, &TForm6::Image2Click);

  app::RunHandler([this] { FormCreate(); });
}

TForm6::~TForm6() = default;

void TForm6::WriteText(QLineEdit* edit, const QString& text) {
  app::WriteField([&] { edit->setText(text); });
}

// ---------------------------------------------------------------------------------------------
// Event handlers

void TForm6::FormCreate() {
  PageBitmap = std::make_unique<chart::Raster>();
  drawn_.reset();  // no chart drawn yet: no entries to name one by
}

void TForm6::FormClose() { PageBitmap.reset(); }

void TForm6::ComboBox1Change() {
  const int index = ComboBox1->itemIndex();
  // "Other", or no item selected: the fields stay as they are.
  if (index < 0 || index >= static_cast<int>(std::size(kPaperPresets))) return;
  WriteText(Edit4, QString::fromUtf8(kPaperPresets[index].width));
  WriteText(Edit5, QString::fromUtf8(kPaperPresets[index].height));
}

void TForm6::Edit5Change() {
  const QString strips = QString::fromStdString(app::StripCountForHeight(Text(Edit5)));
  if (strips != Edit2->text()) WriteText(Edit2, strips);
}

void TForm6::Edit1Change() {
  const chart::LpiRange range =
      app::RangeForFields(ComboBox2->currentText().toStdString(), Text(Edit1), Text(Edit2), Text(Edit3));
  // The chart engine's range label (chart::RangeLabelText), as a text the translation can reach.
  Label10->setText(tr("线数测试范围:   %1 - %2")
                       .arg(QString::fromStdString(chart::LpiText(range.first)),
                            QString::fromStdString(chart::LpiText(range.last))));
}

// The chart the entry fields ask for: the strip count as typed, the DPI one number.
chart::ChartRequest TForm6::Request() const {
  chart::ChartRequest request;
  request.texts = {Text(Edit4), Text(Edit5), ComboBox2->currentText().toStdString(), Text(Edit1), Text(Edit2), Text(Edit3)};
  request.strips = request.texts.strips;
  request.resolution_per_axis = false;
  request.pixels_per_inch = logicalDpiY();
  return request;
}

void TForm6::Button5Click() {
  chart::ChartRequest request = Request();
  BusyCursor busy;
  busy.Start();
  // The DPI is kept once it has been read, also when a later field then fails.
  const auto keep_dpi = [&] {
    if (request.dpi_read) app::CurrentDpi = *request.dpi_read;
  };
  chart::ChartJob job;
  try {
    job = chart::JobOf(request);
  } catch (...) {
    keep_dpi();
    throw;
  }
  keep_dpi();
  drawn_ = chart::ChartRun::Drawn(job, *PageBitmap);
  chart::UprightRows rows(*PageBitmap);
  Image1->setPicture(ToImage(chart::MakePreview(rows, {app::CurrentDpi, app::CurrentDpi})));
  QApplication::beep();
  Button1->setEnabled(true);
}

void TForm6::Button1Click() {
  // The chart as it was drawn: fields changed since, or a DPI box read again, do not relabel it.
  if (!drawn_) return;
  const QString proposed = QString::fromStdString(chart::ProposedName(drawn_->Plan().job));
  const std::optional<QString> chosen = ShowSaveDialog(*SaveDialog1, proposed);
  if (!chosen) return;
  OutputFileName = *chosen;

  BusyCursor busy;
  busy.Start();
  ProgressBar1->setValue(0);
  // However the save ends, the bar is back at 0.
  const std::unique_ptr<QProgressBar, void (*)(QProgressBar*)> reset_bar(ProgressBar1,
                                                                         [](QProgressBar* bar) { bar->setValue(0); });
  app::WritingFile(OutputFileName, [&] {
    // The page held is written as the command writes its chart; the bar follows the writing. A
    // save that fails leaves no file behind, and Save may be tried again.
    drawn_->SetChart(SavedChartTarget(OutputFileName));
    try {
      drawn_->Open();
      drawn_->Write([this](chart::JobStage stage, int percent, const chart::JobSummary&) {
        if (stage == chart::JobStage::Writing) ProgressBar1->setValue(percent);
      });
      drawn_->Commit();
    } catch (...) {
      drawn_->Abort();
      throw;
    }
  });
  QApplication::beep();
  ProgressBar1->setValue(0);
  busy.End();
  Button1->setEnabled(false);
}

void TForm6::Button2Click() {
  if (!Form2) return;
  Form2->setWindowState(Form2->windowState() & ~Qt::WindowMinimized);
  Form2->show();
  Form2->raise();
  Form2->activateWindow();
}

void TForm6::Image2Click() {
  // A machine with no browser simply shows nothing.
  QDesktopServices::openUrl(QUrl(QString::fromUtf8(kMakerWebAddress)));
}

// ---------------------------------------------------------------------------------------------
// Window events

bool TForm6::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip: {
      // The window's own hint belongs to the parts that no control covers; a control without a
      // hint shows none.
      const auto* help = static_cast<QHelpEvent*>(event);
      if (childAt(help->pos())) {
        QToolTip::hideText();
        return true;
      }
      break;
    }
    case QEvent::LocaleChange:
      chart::ReadDecimalSeparator();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void TForm6::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The banner and the progress bar keep to the bottom edge and span the width; the column and
  // the preview stay where they are.
  const int bar = ProgressBar1->height();
  const int banner = BannerHeight();
  ProgressBar1->setGeometry(0, height() - bar, width(), bar);
  Image2->setGeometry(0, height() - bar - banner, width(), banner);
}

int TForm6::BannerHeight() const {
  return Image2->picture().isNull() ? Image2->height() : Image2->picture().height();
}

QSize TForm6::SmallestClearSize() const {
  // Smaller than this, the bottom band slides over the controls that keep their place, and the
  // banner takes the clicks meant for the buttons under it.
  QRect fixed;
  for (const QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control->isWindow() || control->isHidden() || control == Image2 || control == ProgressBar1) continue;
    fixed |= control->geometry();
  }
  return {fixed.right() + 1, fixed.bottom() + 1 + BannerHeight() + ProgressBar1->height()};
}

void TForm6::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  app::RunHandler([this] { FormClose(); });
}
