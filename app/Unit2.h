// The help window: the test procedure as text that the user may edit for the session.
#pragma once

#include <QWidget>

#include "ui_Unit2.h"

class TForm2 : public QWidget, public Ui::TForm2 {
  Q_OBJECT

public:
  explicit TForm2(QWidget* parent = nullptr);

protected:
  void showEvent(QShowEvent* event) override;

private:
  bool placed_ = false;
};

// The help window, created hidden at start.
extern TForm2* Form2;
