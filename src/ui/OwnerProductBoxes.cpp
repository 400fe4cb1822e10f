/*
 * Builds the owner's and the product's group boxes for a dialog and carries their seven texts
 * between the line edits and the data. One table pairs each text field with the member that points
 * at its line edit, and both storing and showing walk it, so the two directions use the same
 * pairing. The boxes have to be built first: until then those members are null, and either walk
 * would dereference them.
 */
#include "ui/OwnerProductBoxes.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <array>
#include <utility>

#include "domain/Business.h"
#include "domain/EnterpriseRecord.h"
#include "domain/RecordFields.h"
#include "domain/ShortText.h"
#include "ui/ControlFactory.h"
#include "ui/StringConversion.h"

namespace {

// Which field holds which text of the owner and the product.
const std::array<std::pair<TextField, QLineEdit * OwnerProductBoxes::*>, 7> kOwnerProductFields = {{
    {TextField::OwnerFullName, &OwnerProductBoxes::Edit1},
    {TextField::OwnerPassport, &OwnerProductBoxes::Edit2},
    {TextField::OwnerINN, &OwnerProductBoxes::Edit3},
    {TextField::OwnerOGRNIP, &OwnerProductBoxes::Edit4},
    {TextField::ProductName, &OwnerProductBoxes::Edit5},
    {TextField::ProductGOST, &OwnerProductBoxes::Edit6},
    {TextField::ProductKind, &OwnerProductBoxes::Edit7},
}};

}  // namespace

void OwnerProductBoxes::BuildOwnerProductBoxes(QWidget* dialog, bool readOnly) {
  // Row `row` of a box: the field at fieldLeft, its label at the box's left edge, 40 pixels
  // between rows.
  const auto field = [readOnly](QGroupBox* box, int fieldLeft, int row, const char* editName,
                                const char* labelName, const QString& caption, QLineEdit*& edit,
                                QLabel*& label) {
    // Row 3, the lowest in the owner's box, puts its field at y = 28 + 40 * 3 = 148 and ends it at
    // 169, inside the box's height of 185. The label is made second because it is given the edit.
    edit = MakeControl<QLineEdit>(box, editName, {fieldLeft, 28 + 40 * row, 121, 21});
    edit->setReadOnly(readOnly);
    label = MakeLabel(box, labelName, caption, {16, 32 + 40 * row}, edit);
  };

  GroupBox1 =
      MakeControl<QGroupBox>(dialog, "GroupBox1", {16, 8, 225, 185}, QStringLiteral("Владелец"));
  field(GroupBox1, 83, 0, "Edit1", "Label1", QStringLiteral("ФИО:"), Edit1, Label1);
  field(GroupBox1, 83, 1, "Edit2", "Label2", QStringLiteral("Паспорт:"), Edit2, Label2);
  field(GroupBox1, 83, 2, "Edit3", "Label3", QStringLiteral("ИНН:"), Edit3, Label3);
  field(GroupBox1, 83, 3, "Edit4", "Label4", QStringLiteral("ОГРНИП:"), Edit4, Label4);

  GroupBox2 =
      MakeControl<QGroupBox>(dialog, "GroupBox2", {280, 8, 257, 185}, QStringLiteral("Продукция"));
  field(GroupBox2, 115, 0, "Edit5", "Label5", QStringLiteral("Наименование:"), Edit5, Label5);
  field(GroupBox2, 115, 1, "Edit6", "Label6", QStringLiteral("ГОСТ:"), Edit6, Label6);
  field(GroupBox2, 115, 2, "Edit7", "Label7", QStringLiteral("Тип:"), Edit7, Label7);
}

void OwnerProductBoxes::StoreOwnerProduct(EnterpriseRecord& record) const {
  // Only the seven slots the table names are written; whatever else the record holds stays as the
  // caller left it.
  for (const auto& [field, edit] : kOwnerProductFields) {
    record.*RecordSlot(field) = ToShortText(ToU16((this->*edit)->text()));
  }
}

void OwnerProductBoxes::ShowOwnerProduct(const Enterprise& enterprise) {
  for (const auto& [field, edit] : kOwnerProductFields) {
    (this->*edit)->setText(ToQString(EnterpriseText(enterprise, field)));
  }
}
