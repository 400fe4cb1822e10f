#pragma once
// The query dialog: the kind of query and its text, and the command that runs it.

#include <QDialog>

#include "ui/ProgramWindows.h"

class TForm6 final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm6)

 public:
  explicit TForm6(ProgramWindows& windows, QWidget* parent = nullptr);
  ~TForm6() override;

 private:
  ProgramWindows& m_windows;
};
