// Controls that behave the way the windows were designed, where Qt's stock widgets differ:
// a drop-down list with typed-prefix completion, arrows bound to an edit field, and an image
// drawn centred.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

// The windows' font: a sans face with the Chinese glyphs, 11 pixels high (8 points at 96 dpi).
QFont WindowFont();

// An editable drop-down list. itemIndex() is the item chosen from the list or completed by
// typing, -1 when the text was edited into something else (or nothing was chosen yet).
// changed() fires on every edit of the text and on every choice from the list, also when the
// chosen item's text equals the text already there. Without the focus the box shows the start
// of its text, which may be wider than the box.
class TComboBox : public QComboBox {
  Q_OBJECT

public:
  explicit TComboBox(QWidget* parent = nullptr);

  int itemIndex() const { return itemIndex_; }
  // Selects item index (or none, -1) and shows its text, as a choice from the list does.
  void choose(int index);
  // Shows text with no item selected, without firing changed(): the design-time state.
  void setDesignText(const QString& text);

signals:
  void changed();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  bool complete(const QString& typed);
  void edited();
  void showStartUnlessFocused();

  int itemIndex_ = -1;
};

// Up and down arrows bound to an edit field. Each step moves the number in the field by the
// increment, within the range and without wrapping, and writes it as a whole number. The up
// and down keys in the field step it too.
class TUpDown : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int min READ min WRITE setMin)
  Q_PROPERTY(int max READ max WRITE setMax)
  Q_PROPERTY(int increment READ increment WRITE setIncrement)
  Q_PROPERTY(int position READ position WRITE setPosition)

public:
  using Writer = std::function<void(QLineEdit* edit, const QString& text)>;

  explicit TUpDown(QWidget* parent = nullptr);

  int min() const { return min_; }
  int max() const { return max_; }
  int increment() const { return increment_; }
  int position() const { return position_; }
  void setMin(int value) { min_ = value; }
  void setMax(int value) { max_ = value; }
  void setIncrement(int value) { increment_ = value; }
  void setPosition(int value) { position_ = value; }

  // The field the arrows step; writer puts the new text into it (a plain setText by default).
  void setAssociate(QLineEdit* edit, Writer writer = {});
  QLineEdit* associate() const { return associate_; }

  // One step up (+1) or down (-1), as a click on an arrow.
  void step(int direction);

  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QToolButton* up_;
  QToolButton* down_;
  QLineEdit* associate_ = nullptr;
  Writer writer_;
  int min_ = 0;
  int max_ = 100;
  int increment_ = 1;
  int position_ = 0;
};

// An image control: draws its picture unscaled and centred, clipped to the control, optionally
// transparent where the picture has the colour of its bottom-left pixel. A left click inside
// it fires clicked().
class TImage : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool transparent READ transparent WRITE setTransparent)

public:
  explicit TImage(QWidget* parent = nullptr);

  void setPicture(const QImage& picture);
  const QImage& picture() const { return picture_; }
  // Top-left corner of the picture in the control: each half-difference truncated toward zero.
  QPoint pictureOrigin() const;

  bool transparent() const { return transparent_; }
  void setTransparent(bool transparent);

signals:
  void clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void prepare();

  QImage picture_;
  QImage shown_;  // picture_ with the transparent colour's alpha cleared
  bool transparent_ = false;
  bool pressed_ = false;
};
