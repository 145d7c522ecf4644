#include "Unit2.h"

#include <QGuiApplication>
#include <QScreen>

#include "controls.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  setFont(WindowFont());

  // The memo reads as part of the window.
  QPalette palette = Memo1->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  Memo1->setPalette(palette);

  // Closing the main window ends the program even while help is open.
  setAttribute(Qt::WA_QuitOnClose, false);
}

void TForm2::showEvent(QShowEvent* event) {
  // Centred on the screen the first time; after that it stays where the user put it.
  if (!placed_) {
    placed_ = true;
    const QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
    if (shown_on) {
      QRect frame = frameGeometry();
      frame.moveCenter(shown_on->geometry().center());
      move(frame.topLeft());
    }
  }
  QWidget::showEvent(event);
}
