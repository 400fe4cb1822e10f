#pragma once
// The add-enterprise dialog: the fields of a new enterprise and the command that adds it.

#include <QDialog>
#include <functional>

#include "domain/EnterpriseRecord.h"
#include "ui/OwnerProductBoxes.h"

class CompletingComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm2 final : public QDialog, public OwnerProductBoxes {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm2)

 public:
  // Takes a new enterprise into the register, its file and its table; raises what went wrong.
  using AddEnterprise = std::function<void(const EnterpriseRecord& record)>;

  // The dialog hands each enterprise it adds to `add`; the main window is its parent.
  TForm2(AddEnterprise add, QWidget* parent);
  ~TForm2() override;

  // "Добавить": the fields become a record that joins the register, then the dialog closes. A
  // partner count that is not an integer, or a failed save, adds nothing and leaves the dialog
  // open with everything it holds.
  void Button1Click();

  // The owner's and the product's boxes come from OwnerProductBoxes; below them, the
  // enterprise's own fields.
  QLabel* Label12 = nullptr;
  QLineEdit* Edit9 = nullptr;  // the enterprise's name
  QLabel* Label8 = nullptr;
  CompletingComboBox* ComboBox1 = nullptr;  // form of ownership
  QLabel* Label9 = nullptr;
  CompletingComboBox* ComboBox2 = nullptr;  // industry
  QLabel* Label10 = nullptr;
  CompletingComboBox* ComboBox3 = nullptr;  // competition
  QLabel* Label11 = nullptr;
  QLineEdit* Edit8 = nullptr;      // number of partners
  QPushButton* Button1 = nullptr;  // "Добавить"

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // The record the fields make up, from all zeros; raises NotAnIntegerError for a partner count
  // that is not an integer.
  EnterpriseRecord RecordFromFields() const;

  AddEnterprise m_add;
};
