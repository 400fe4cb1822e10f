#include "ui/Unit2.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <variant>

#include "domain/IntegerRule.h"
#include "domain/RecordFields.h"
#include "domain/ShortText.h"
#include "domain/ValueLists.h"
#include "ui/CompletingComboBox.h"
#include "ui/ControlFactory.h"
#include "ui/MessageBoxes.h"
#include "ui/StringConversion.h"
#include "ui/ToolWindow.h"

namespace {

template <std::size_t N>
int IndexOf(const std::array<std::u16string_view, N>& items, std::u16string_view item) {
  return static_cast<int>(
      std::distance(items.begin(), std::find(items.begin(), items.end(), item)));
}

ShortText StoredText(const QLineEdit* edit) { return ToShortText(ToU16(edit->text())); }
ShortText StoredText(const CompletingComboBox* box) {
  return ToShortText(ToU16(box->currentText()));
}

// Which control holds which of the new enterprise's own texts; the owner's and the product's
// are in their boxes.
struct FieldControl {
  TextField Field;
  std::variant<QLineEdit * TForm2::*, CompletingComboBox * TForm2::*> Control;
};
const std::array<FieldControl, 4> kFieldControls = {{
    {TextField::Name, &TForm2::Edit9},
    {TextField::Ownership, &TForm2::ComboBox1},
    {TextField::Industry, &TForm2::ComboBox2},
    {TextField::Competition, &TForm2::ComboBox3},
}};

}  // namespace

TForm2::TForm2(AddEnterprise add, QWidget* parent) : QDialog(parent), m_add(std::move(add)) {
  SetUpToolWindow(*this, "Form2", QStringLiteral("Добавить предприятие"), 337, 106, 554, 382);
  BuildControls();
}

TForm2::~TForm2() = default;

void TForm2::BuildControls() {
  BuildOwnerProductBoxes(this, false);

  Edit9 = MakeControl<QLineEdit>(this, "Edit9", {16, 224, 121, 21});
  Label12 = MakeLabel(this, "Label12", QStringLiteral("Название предприятия"), {16, 208}, Edit9);

  const auto comboBox = [this](const char* name, QRect geometry, const QStringList& items,
                               int selected) {
    auto* box = MakeControl<CompletingComboBox>(this, name, geometry);
    box->SetItems(items);
    box->SetSelectedIndex(selected);
    return box;
  };
  ComboBox1 = comboBox("ComboBox1", {16, 272, 145, 21}, ToQStringList(OwnershipForms), 0);
  Label8 = MakeLabel(this, "Label8", QStringLiteral("Форма собственности"), {16, 256}, ComboBox1);
  // The industry starts as a text rather than a choice; it is the text of one of the items, so
  // that item counts as selected and the pop-up opens on it.
  ComboBox2 = comboBox("ComboBox2", {232, 272, 305, 21}, ToQStringList(Industries),
                       IndexOf(Industries, u"НЕФТЕПЕРЕРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ"));
  Label9 = MakeLabel(this, "Label9", QStringLiteral("Отрасль"), {232, 256}, ComboBox2);
  ComboBox3 = comboBox("ComboBox3", {8, 323, 145, 21}, ToQStringList(CompetitionLevels), 0);
  Label10 = MakeLabel(this, "Label10", QStringLiteral("Конкуренция"), {16, 304}, ComboBox3);

  Edit8 = MakeControl<QLineEdit>(this, "Edit8", {232, 320, 121, 21});
  Edit8->setText(QStringLiteral("0"));
  Label11 = MakeLabel(this, "Label11", QStringLiteral("Количество партнеров"), {232, 304}, Edit8);

  Button1 =
      MakeControl<QPushButton>(this, "Button1", {16, 352, 75, 25}, QStringLiteral("Добавить"));
  // Return in a field does not add: only pressing the button does, with the mouse, Space, or
  // Return while the button has the focus.
  Button1->setAutoDefault(false);
  Button1->installEventFilter(this);

  // The owner's fields, the product's, then the dialog's own controls, with the enterprise's
  // name last of all.
  QWidget* const order[] = {Edit1,     Edit2,     Edit3,     Edit4, Edit5,   Edit6, Edit7,
                            ComboBox1, ComboBox2, ComboBox3, Edit8, Button1, Edit9};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    setTabOrder(order[i - 1], order[i]);
  }

  connect(Button1, &QPushButton::clicked, this, Guarded(this, &TForm2::Button1Click));
}

EnterpriseRecord TForm2::RecordFromFields() const {
  EnterpriseRecord record{};
  StoreOwnerProduct(record);
  for (const auto& [field, control] : kFieldControls) {
    record.*RecordSlot(field) =
        std::visit([this](auto member) { return StoredText(this->*member); }, control);
  }
  record.PartnerCount.Set(StrToInt(ToU16(Edit8->text())));
  return record;
}

void TForm2::Button1Click() {
  // A failure to add leaves the dialog open: the error reaches the guarded handler first.
  m_add(RecordFromFields());
  accept();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Button1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Button1->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
