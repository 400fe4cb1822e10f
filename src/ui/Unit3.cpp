#include "ui/Unit3.h"

#include <QLabel>
#include <QLineEdit>
#include <array>
#include <utility>

#include "domain/Business.h"
#include "domain/RecordFields.h"
#include "ui/ControlFactory.h"
#include "ui/StringConversion.h"
#include "ui/ToolWindow.h"

namespace {

// Which field shows which of the enterprise's own texts; the owner's and the product's are in
// their boxes, its name in the caption.
const std::array<std::pair<TextField, QLineEdit * TForm3::*>, 3> kFieldControls = {{
    {TextField::Ownership, &TForm3::Edit9},
    {TextField::Industry, &TForm3::Edit11},
    {TextField::Competition, &TForm3::Edit10},
}};

}  // namespace

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  SetUpToolWindow(*this, "Form3", QStringLiteral("Информация о предприятии - "), 372, 46, 552, 305);

  BuildOwnerProductBoxes(this, true);

  const auto field = [this](const char* name, QRect geometry) {
    auto* edit = MakeControl<QLineEdit>(this, name, geometry);
    edit->setReadOnly(true);
    return edit;
  };
  Edit9 = field("Edit9", {16, 224, 121, 21});
  Label8 = MakeLabel(this, "Label8", QStringLiteral("Форма собственности"), {16, 208}, Edit9);
  Edit11 = field("Edit11", {232, 224, 305, 21});
  Label9 = MakeLabel(this, "Label9", QStringLiteral("Отрасль"), {232, 208}, Edit11);
  Edit10 = field("Edit10", {16, 272, 121, 21});
  Label10 = MakeLabel(this, "Label10", QStringLiteral("Конкуренция"), {16, 256}, Edit10);
  Edit8 = field("Edit8", {232, 272, 121, 21});
  Edit8->setText(QStringLiteral("0"));
  Label11 = MakeLabel(this, "Label11", QStringLiteral("Количество партнеров"), {232, 256}, Edit8);

  // The owner's fields, then the product's, then the classification with the partner count
  // first: the order in which the boxes and the lower fields follow one another.
  QWidget* const order[] = {Edit1, Edit2, Edit3, Edit4,  Edit5, Edit6,
                            Edit7, Edit8, Edit9, Edit10, Edit11};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

TForm3::~TForm3() = default;

void TForm3::ShowEnterprise(const Enterprise& enterprise) {
  m_name = ToQString(enterprise.Name);
  SetCaption(QStringLiteral("Информация о предприятии - ") + m_name);
  ShowOwnerProduct(enterprise);
  for (const auto& [field, edit] : kFieldControls) {
    (this->*edit)->setText(ToQString(EnterpriseText(enterprise, field)));
  }
  Edit8->setText(QString::number(enterprise.PartnerCount));
  // A long text shows its beginning, as it would after typing Home.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setCursorPosition(0);
}

void TForm3::ShowDeleted() {
  SetCaption(QStringLiteral("Информация о предприятии (удалено в другой копии программы) - ") +
             m_name);
}

void TForm3::SetCaption(const QString& caption) {
  // Qt drops a lone "[*]" from a shown caption and shows "[*][*]" as "[*]".
  QString literal = caption;
  literal.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(literal);
}
