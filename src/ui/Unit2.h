#pragma once
// The add-enterprise dialog: the fields of a new enterprise and the command that adds it.

#include <QDialog>

#include "ui/ProgramWindows.h"

class TForm2 final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm2)

 public:
  explicit TForm2(ProgramWindows& windows, QWidget* parent = nullptr);
  ~TForm2() override;

 private:
  ProgramWindows& m_windows;
};
