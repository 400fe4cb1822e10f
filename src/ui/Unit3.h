#pragma once
// The details dialog: every particular of one enterprise, read-only.

#include <QDialog>

class Enterprise;
class QGroupBox;
class QLabel;
class QLineEdit;

// The main window has the dialog show an enterprise before it opens it; closing the dialog only
// hides it, so the fields keep the last enterprise shown.
class TForm3 final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm3)

 public:
  explicit TForm3(QWidget* parent = nullptr);
  ~TForm3() override;

  // Fills the caption and every field from the enterprise; a long text shows its beginning.
  void ShowEnterprise(const Enterprise& enterprise);

  // Shows the text as the caption exactly as given, even where Qt would read part of it as the
  // "[*]" placeholder of a modified window.
  void SetCaption(const QString& caption);

  // The owner.
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;  // full name
  QLabel* Label2 = nullptr;
  QLineEdit* Edit2 = nullptr;  // passport
  QLabel* Label3 = nullptr;
  QLineEdit* Edit3 = nullptr;  // INN
  QLabel* Label4 = nullptr;
  QLineEdit* Edit4 = nullptr;  // OGRNIP

  // The product.
  QGroupBox* GroupBox2 = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* Edit5 = nullptr;  // name
  QLabel* Label6 = nullptr;
  QLineEdit* Edit6 = nullptr;  // GOST
  QLabel* Label7 = nullptr;
  QLineEdit* Edit7 = nullptr;  // type

  // The classification.
  QLabel* Label8 = nullptr;
  QLineEdit* Edit9 = nullptr;  // form of ownership
  QLabel* Label9 = nullptr;
  QLineEdit* Edit11 = nullptr;  // industry
  QLabel* Label10 = nullptr;
  QLineEdit* Edit10 = nullptr;  // competition
  QLabel* Label11 = nullptr;
  QLineEdit* Edit8 = nullptr;  // number of partners
};
