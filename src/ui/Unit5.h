#pragma once
// The query result window: the enterprises a query found, in the five summary columns.

#include <QDialog>

#include "ui/ProgramWindows.h"

class TForm5 final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm5)

 public:
  explicit TForm5(ProgramWindows& windows, QWidget* parent = nullptr);
  ~TForm5() override;

 private:
  ProgramWindows& m_windows;
};
