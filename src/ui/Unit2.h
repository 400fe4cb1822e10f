#pragma once
// The add-enterprise dialog: the fields of a new enterprise and the command that adds it.

#include <QDialog>

#include "domain/EnterpriseRecord.h"
#include "ui/OwnerProductBoxes.h"

class CompletingComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm1;

class TForm2 final : public QDialog, public OwnerProductBoxes {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm2)

 public:
  // The main window is the dialog's parent and takes the enterprises it adds.
  explicit TForm2(TForm1& mainWindow);
  ~TForm2() override;

  // "Добавить": the fields become a record that joins the register, then the dialog closes. A
  // partner count that is not an integer, or a failed save, adds nothing and leaves the dialog
  // open with everything it holds.
  void Button1Click();

  // The owner's and the product's boxes come from OwnerProductBoxes.
  QLabel* Label12 = nullptr;
  QLineEdit* Edit9 = nullptr;
  QLabel* Label8 = nullptr;
  CompletingComboBox* ComboBox1 = nullptr;
  QLabel* Label9 = nullptr;
  CompletingComboBox* ComboBox2 = nullptr;
  QLabel* Label10 = nullptr;
  CompletingComboBox* ComboBox3 = nullptr;
  QLabel* Label11 = nullptr;
  QLineEdit* Edit8 = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // The record the fields make up, from all zeros; raises NotAnIntegerError for a partner count
  // that is not an integer.
  EnterpriseRecord RecordFromFields() const;

  TForm1& m_mainWindow;
};
