#pragma once
// The details dialog: every particular of one enterprise, read-only.

#include <QDialog>
#include <QString>

#include "ui/OwnerProductBoxes.h"

class Enterprise;
class QLabel;
class QLineEdit;

// The main window has the dialog show an enterprise before it opens it; closing the dialog only
// hides it, so the fields keep the last enterprise shown.
class TForm3 final : public QDialog, public OwnerProductBoxes {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm3)

 public:
  explicit TForm3(QWidget* parent = nullptr);
  ~TForm3() override;

  // Fills the caption and every field from the enterprise; a long text shows its beginning.
  void ShowEnterprise(const Enterprise& enterprise);

  // The enterprise shown was deleted in another copy of the program: the caption says so, ahead
  // of its name, and the fields keep what they show. Until the next ShowEnterprise.
  void ShowDeleted();

  // Shows the text as the caption exactly as given, even where Qt would read part of it as the
  // "[*]" placeholder of a modified window.
  void SetCaption(const QString& caption);

  // The owner's and the product's boxes come from OwnerProductBoxes; below them, the
  // classification.
  QLabel* Label8 = nullptr;
  QLineEdit* Edit9 = nullptr;  // form of ownership
  QLabel* Label9 = nullptr;
  QLineEdit* Edit11 = nullptr;  // industry
  QLabel* Label10 = nullptr;
  QLineEdit* Edit10 = nullptr;  // competition
  QLabel* Label11 = nullptr;
  QLineEdit* Edit8 = nullptr;  // number of partners

 private:
  // The name of the enterprise shown, as its caption gives it.
  QString m_name;
};
