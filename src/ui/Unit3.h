#pragma once
// The details dialog: every particular of one enterprise, read-only.

#include <QDialog>

#include "ui/ProgramWindows.h"

class TForm3 final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm3)

 public:
  explicit TForm3(ProgramWindows& windows, QWidget* parent = nullptr);
  ~TForm3() override;

 private:
  ProgramWindows& m_windows;
};
