// The main window: the entry column, the preview area, the banner and the progress bar.
#pragma once

#include <QWidget>

#include <memory>

#include "raster.h"
#include "ui_unit1.h"

class QLineEdit;

class TForm6 : public QWidget, public Ui::TForm6 {
  Q_OBJECT

public:
  explicit TForm6(QWidget* parent = nullptr);
  ~TForm6() override;

  // The one-bit page, empty until the first Create; released when the window closes.
  std::unique_ptr<chart::Raster> PageBitmap;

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
};

// The application's main window.
extern TForm6* Form6;

// The address the banner opens.
extern const char* const kMakerWebAddress;
