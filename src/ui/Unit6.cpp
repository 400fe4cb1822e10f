#include "ui/Unit6.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <cstdint>

#include "domain/Business.h"
#include "domain/ValueLists.h"
#include "registry/QueryRules.h"
#include "ui/CompletingComboBox.h"
#include "ui/MessageBoxes.h"
#include "ui/QtText.h"
#include "ui/ToolWindow.h"
#include "ui/Unit1.h"
#include "ui/Unit5.h"

namespace {

template <typename List>
QStringList ToQStringList(const List& list) {
  QStringList items;
  for (const auto text : list) items.append(ToQString(text));
  return items;
}

}  // namespace

TForm6::TForm6(ProgramWindows& windows, QWidget* parent) : QDialog(parent), m_windows(windows) {
  SetUpToolWindow(*this, "Form6", QStringLiteral("Запрос"), 286, 141, 255, 180);

  Label1 = MakeLabel(this, "Label1", QStringLiteral("Тип запроса"), {8, 16});
  ComboBox1 = new CompletingComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(8, 32, 241, 21);
  ComboBox1->SetItems(ToQStringList(QueryKinds));
  ComboBox1->SetSelectedIndex(0);

  Label2 = MakeLabel(this, "Label2", QStringLiteral("Текст запроса"), {8, 64});
  ComboBox2 = new CompletingComboBox(this);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->setGeometry(8, 80, 241, 21);
  ComboBox2->SetItems(ToQStringList(Industries));
  ComboBox2->setEnabled(false);

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(8, 112, 241, 21);

  Button1 = new QPushButton(QStringLiteral("Запрос"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(44, 144, 165, 25);

  NameField(*Label1, *ComboBox1);
  // One caption serves both the value list and the free text field.
  NameField(*Label2, *ComboBox2);
  Edit1->setAccessibleName(Label2->text());

  setTabOrder(ComboBox1, Edit1);
  setTabOrder(Edit1, ComboBox2);
  setTabOrder(ComboBox2, Button1);

  connect(ComboBox1, &CompletingComboBox::SelectedIndexChanged, this,
          [this] { RunGuarded(this, [this] { ComboBox1Change(); }); });
  connect(Button1, &QPushButton::clicked, this,
          [this] { RunGuarded(this, [this] { Button1Click(); }); });
}

TForm6::~TForm6() = default;

void TForm6::ComboBox1Change() {
  const int kind = ComboBox1->SelectedIndex();
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 6:
      ComboBox2->setEnabled(false);
      Edit1->setEnabled(true);
      ComboBox2->SetSelectedIndex(-1);
      Edit1->clear();
      break;
    case kOwnershipQuery:
    case kIndustryQuery:
      ComboBox2->setEnabled(true);
      ComboBox2->SetItems(kind == kOwnershipQuery ? ToQStringList(OwnershipForms)
                                                  : ToQStringList(Industries));
      Edit1->setEnabled(false);
      ComboBox2->SetSelectedIndex(0);
      Edit1->clear();
      break;
    default:
      // The empty entry, or a typed text no entry begins with: the fields stay as they are.
      break;
  }
}

QString TForm6::SearchText() const {
  const int kind = ComboBox1->SelectedIndex();
  if (kind == kOwnershipQuery || kind == kIndustryQuery) {
    // The entry itself, whatever case the user typed it in; no entry, no text.
    const int value = ComboBox2->SelectedIndex();
    return value < 0 ? QString() : ComboBox2->itemText(value);
  }
  return Edit1->text();
}

void TForm6::Button1Click() {
  TForm5* results = m_windows.Form5;
  if (results == nullptr || m_windows.Form1 == nullptr) return;
  // The last query's matches go before this one's are collected.
  results->ResetResults();
  const int kind = ComboBox1->SelectedIndex();
  const std::u16string text = ToU16(SearchText());
  const EnterpriseList& enterprises = m_windows.Form1->Enterprises();
  MatchIndices matches;
  ForEachMatch(enterprises, kind, text,
               [&](std::size_t index) { matches.push_back(static_cast<std::uint32_t>(index)); });
  results->ShowMatches(enterprises, std::move(matches));
  results->exec();
  close();
}
