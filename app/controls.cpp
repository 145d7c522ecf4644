#include "controls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>

#include "core/errors.h"
#include "parameters/number_text.h"

QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Sans Serif")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

// ---------------------------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // Completion is done here, as the user types; Qt's own completer would fill in text without
  // selecting the item.
  setCompleter(nullptr);
  // On losing focus Qt selects an item whose text equals the edited text and reports it as a
  // choice, which would re-apply it; the text stays as the user left it.
  disconnect(lineEdit(), SIGNAL(editingFinished()), this, nullptr);

  connect(lineEdit(), &QLineEdit::textEdited, this, &TComboBox::edited);
  connect(this, &QComboBox::activated, this, [this](int index) {
    itemIndex_ = index;
    emit changed();
  });
}

void TComboBox::choose(int index) {
  setCurrentIndex(index);
  itemIndex_ = currentIndex();
  showStartUnlessFocused();
  emit changed();
}

void TComboBox::setDesignText(const QString& text) {
  setCurrentIndex(-1);
  setEditText(text);
  itemIndex_ = -1;
  showStartUnlessFocused();
}

void TComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // Opening the list takes the focus only for a moment; the caret stays for the user's return.
  if (event->reason() != Qt::PopupFocusReason) showStartUnlessFocused();
}

void TComboBox::showStartUnlessFocused() {
  // A new text leaves the caret at its end, and the field scrolls to the caret: in a narrow box
  // "8' x 10'" would read "' x 10'".
  if (!hasFocus()) lineEdit()->setCursorPosition(0);
}

void TComboBox::wheelEvent(QWheelEvent* event) {
  // A wheel turned over the window must not change a list the user is not working in: the DPI
  // box has no handler, so nothing on screen would show that it changed.
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  QComboBox::wheelEvent(event);
}

void TComboBox::keyPressEvent(QKeyEvent* event) {
  const bool plain =
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    // Steps through the items from the one selected here; with none selected, to the first.
    const int next = itemIndex_ < 0 ? 0 : itemIndex_ + (event->key() == Qt::Key_Up ? -1 : 1);
    if (next >= 0 && next < count()) choose(next);
    event->accept();
    return;
  }
  const QString typed = event->text();
  if (plain && !typed.isEmpty() && typed.at(0).isPrint() && complete(typed)) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

bool TComboBox::complete(const QString& typed) {
  QLineEdit* edit = lineEdit();
  // What the text would be up to the caret once the key replaced the selection.
  const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  const QString prefix = edit->text().left(start) + typed;
  for (int i = 0; i < count(); ++i) {
    const QString item = itemText(i);
    if (!item.startsWith(prefix, Qt::CaseInsensitive)) continue;
    setCurrentIndex(i);
    itemIndex_ = i;
    // The selected item's text, with the part beyond what was typed selected.
    const QString& shown = item;
    edit->setText(shown);
    edit->setSelection(static_cast<int>(shown.size()), static_cast<int>(prefix.size() - shown.size()));
    emit changed();
    return true;
  }
  return false;
}

void TComboBox::edited() {
  itemIndex_ = -1;
  emit changed();
}

// ---------------------------------------------------------------------------------------------
// TUpDown

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  setFocusPolicy(Qt::NoFocus);
  for (QToolButton* button : {up_, down_}) {
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
  }
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void TUpDown::setAssociate(QLineEdit* edit, Writer writer) {
  if (associate_) associate_->removeEventFilter(this);
  associate_ = edit;
  writer_ = std::move(writer);
  if (associate_) associate_->installEventFilter(this);
}

void TUpDown::step(int direction) {
  // An arrow held down while an error box is open would go on stepping behind it.
  if (QApplication::activeModalWidget()) {
    up_->setDown(false);
    down_->setDown(false);
    return;
  }
  int from = position_;
  if (associate_) {
    try {
      from = std::clamp(chart::ParseInteger(associate_->text().toStdString()), min_, max_);
    } catch (const chart::ConversionError&) {
      // Not a whole number: step from where the arrows last stood.
    }
  }
  const std::int64_t next = std::clamp<std::int64_t>(
      std::int64_t{from} + std::int64_t{direction} * increment_, min_, max_);
  position_ = static_cast<int>(next);
  if (!associate_) return;
  const QString text = QString::fromStdString(chart::IntegerText(position_));
  if (writer_)
    writer_(associate_, text);
  else
    associate_->setText(text);
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == associate_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
      if (key->key() == Qt::Key_Up) {
        step(+1);
        return true;
      }
      if (key->key() == Qt::Key_Down) {
        step(-1);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TUpDown::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

// ---------------------------------------------------------------------------------------------
// TImage

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::setPicture(const QImage& picture) {
  picture_ = picture;
  prepare();
  update();
}

void TImage::setTransparent(bool transparent) {
  transparent_ = transparent;
  prepare();
  update();
}

void TImage::prepare() {
  if (!transparent_ || picture_.isNull()) {
    shown_ = picture_;
    return;
  }
  shown_ = picture_.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = shown_.pixel(0, shown_.height() - 1) & RGB_MASK;
  for (int y = 0; y < shown_.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(shown_.scanLine(y));
    for (int x = 0; x < shown_.width(); ++x)
      if ((row[x] & RGB_MASK) == key) row[x] = 0;
  }
}

QPoint TImage::pictureOrigin() const {
  // Integer division truncates toward zero, also for a picture larger than the control.
  return {(width() - picture_.width()) / 2, (height() - picture_.height()) / 2};
}

void TImage::paintEvent(QPaintEvent*) {
  if (shown_.isNull()) return;
  QPainter painter(this);
  painter.setClipRect(rect());
  painter.drawImage(pictureOrigin(), shown_);
}

void TImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QWidget::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  if (event->button() == Qt::LeftButton) pressed_ = false;
  QWidget::mouseReleaseEvent(event);
  if (click) emit clicked();
}
