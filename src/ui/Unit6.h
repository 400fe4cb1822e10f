#pragma once
// The query dialog: the kind of query and its text, and the command that runs it.

#include <QDialog>

class CompletingComboBox;
class EnterpriseList;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm5;

class TForm6 final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm6)

 public:
  // The query runs over the register and fills the result window.
  TForm6(const EnterpriseList& enterprises, TForm5& results, QWidget* parent = nullptr);
  ~TForm6() override;

  // Event handlers.
  // Sets the text fields up for the selected kind: a free text, or a value from a list.
  void ComboBox1Change();
  // Runs the query over the register, shows the result window and, once it is closed, closes
  // this dialog too.
  void Button1Click();

  QLabel* Label1 = nullptr;
  CompletingComboBox* ComboBox1 = nullptr;  // the kind of query
  QLabel* Label2 = nullptr;
  CompletingComboBox* ComboBox2 = nullptr;  // the value, for the kinds searched by a value list
  QLineEdit* Edit1 = nullptr;               // the free text, for the other kinds
  QPushButton* Button1 = nullptr;

 private:
  // The text the query searches for, taken from the field the selected kind uses.
  QString SearchText() const;

  const EnterpriseList& m_enterprises;
  TForm5& m_results;
};
