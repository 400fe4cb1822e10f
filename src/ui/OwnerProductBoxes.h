#pragma once
// The owner's and the product's group boxes, alike in the add-enterprise and the details dialogs.

struct EnterpriseRecord;
class Enterprise;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

// The controls of both boxes, under the names both dialogs give them; a dialog derives from this
// and builds the boxes once.
class OwnerProductBoxes {
 public:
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

 protected:
  // Makes both boxes at the top of the dialog; read-only fields show, editable ones take input.
  void BuildOwnerProductBoxes(QWidget* dialog, bool readOnly);
  // Puts the owner's and the product's texts of the fields into the record, as stored.
  void StoreOwnerProduct(EnterpriseRecord& record) const;
  // Shows the owner's and the product's texts of the enterprise in the fields.
  void ShowOwnerProduct(const Enterprise& enterprise);
};
