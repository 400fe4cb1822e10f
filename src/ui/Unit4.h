#pragma once
// The About window: the program's name, version and developer.

#include <QDialog>

class QLabel;

class TForm4 final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm4)

 public:
  explicit TForm4(QWidget* parent = nullptr);
  ~TForm4() override;

  QLabel* Label1 = nullptr;  // the program and its version
  QLabel* Label2 = nullptr;  // the developer
};
