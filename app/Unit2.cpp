#include "Unit2.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBlockFormat>
#include <QTextCursor>

#include "controls.h"

TForm2* Form2 = nullptr;

namespace {

// The font's own 15-pixel lines show only 29 of the 32 lines in the 449-pixel box, which has no
// scroll bars. At 13 pixels the 32 lines and the document's margins take 424 pixels, which still
// leaves room for a line that wraps in a wider fallback font.
constexpr qreal kLineHeight = 13;

void SetLineHeight(QTextEdit& memo, qreal height) {
  QTextDocument& text = *memo.document();
  QTextBlockFormat format;
  format.setLineHeight(height, QTextBlockFormat::FixedHeight);
  QTextCursor all(&text);
  all.select(QTextCursor::Document);
  // Not an edit the user could undo.
  text.setUndoRedoEnabled(false);
  all.mergeBlockFormat(format);
  text.setUndoRedoEnabled(true);
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  setFont(WindowFont());

  // The memo reads as part of the window.
  QPalette palette = Memo1->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  Memo1->setPalette(palette);
  SetLineHeight(*Memo1, kLineHeight);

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
