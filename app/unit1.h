// The main window: the entry column, the preview area, the banner and the progress bar.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "drawing/raster.h"
#include "job/chart_plan.h"
#include "job/chart_run.h"
#include "job/chart_request.h"
#include "ui_unit1.h"

class QFileDialog;
class QLineEdit;

class TForm6 : public QWidget, public Ui::TForm6 {
  Q_OBJECT

public:
  explicit TForm6(QWidget* parent = nullptr);
  ~TForm6() override;

  // The one-bit page, empty until the first Create; released when the window closes.
  std::unique_ptr<chart::Raster> PageBitmap;

  // Asks for the path to save to, proposing a file name.
  QFileDialog* SaveDialog1 = nullptr;

  // Every programmatic write of a field's text goes through here: a text that differs runs the
  // field's change handler at once, and an error raised there comes out of this call.
  void WriteText(QLineEdit* edit, const QString& text);

  // ---- event handlers ----
  void FormCreate();
  void FormClose();
  void ComboBox1Change();
  void Edit5Change();
  void Edit1Change();
  void Button5Click();
  void Button1Click();
  void Button2Click();
  void Image2Click();

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // The run of the chart in PageBitmap, made by each Create that draws one: its job holds the
  // entries as typed and as read. Save names the file and gives its resolution from these,
  // whatever the fields say by then, and writes the page as the command writes its chart. None
  // before the first Create.
  std::unique_ptr<chart::ChartRun> drawn_;

  chart::ChartRequest Request() const;
  int BannerHeight() const;
  // The smallest client area in which no control overlaps another.
  QSize SmallestClearSize() const;
};

// The application's main window.
extern TForm6* Form6;

// The path last confirmed in the save dialog.
extern QString OutputFileName;

// Shows SaveDialog1 with the proposed name and gives the chosen path, or nothing when the user
// cancels. Tests answer in its place.
extern std::function<std::optional<QString>(QFileDialog& dialog, const QString& proposed)> ShowSaveDialog;

// The address the banner opens.
extern const char* const kMakerWebAddress;
