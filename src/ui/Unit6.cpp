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
#include "ui/ControlFactory.h"
#include "ui/MessageBoxes.h"
#include "ui/StringConversion.h"
#include "ui/ToolWindow.h"
#include "ui/Unit5.h"

TForm6::TForm6(const EnterpriseList& enterprises, TForm5& results, QWidget* parent)
    : QDialog(parent), m_enterprises(enterprises), m_results(results) {
  SetUpToolWindow(*this, "Form6", QStringLiteral("Запрос"), 286, 141, 255, 180);

  Label1 = MakeLabel(this, "Label1", QStringLiteral("Тип запроса"), {8, 16});
  ComboBox1 = MakeControl<CompletingComboBox>(this, "ComboBox1", {8, 32, 241, 21});
  QStringList kinds;
  for (const QueryKind& kind : QueryKinds) kinds.append(ToQString(kind.Caption));
  ComboBox1->SetItems(kinds);
  ComboBox1->SetSelectedIndex(0);

  Label2 = MakeLabel(this, "Label2", QStringLiteral("Текст запроса"), {8, 64});
  ComboBox2 = MakeControl<CompletingComboBox>(this, "ComboBox2", {8, 80, 241, 21});
  ComboBox2->SetItems(ToQStringList(Industries));
  ComboBox2->setEnabled(false);

  Edit1 = MakeControl<QLineEdit>(this, "Edit1", {8, 112, 241, 21});
  Button1 = MakeControl<QPushButton>(this, "Button1", {44, 144, 165, 25}, QStringLiteral("Запрос"));

  NameField(*Label1, *ComboBox1);
  // One caption serves both the value list and the free text field.
  NameField(*Label2, *ComboBox2);
  Edit1->setAccessibleName(Label2->text());

  setTabOrder(ComboBox1, Edit1);
  setTabOrder(Edit1, ComboBox2);
  setTabOrder(ComboBox2, Button1);

  // Every change the user makes runs the handler, even one that keeps the kind: retyping the
  // kind applies its settings again.
  connect(ComboBox1, &CompletingComboBox::ChangedByUser, this,
          Guarded(this, &TForm6::ComboBox1Change));
  connect(Button1, &QPushButton::clicked, this, Guarded(this, &TForm6::Button1Click));
}

TForm6::~TForm6() = default;

void TForm6::ComboBox1Change() {
  const QueryKind* kind = FindQueryKind(ComboBox1->SelectedIndex());
  // The empty entry, or a typed text no entry begins with: the fields stay as they are.
  if (kind == nullptr || !kind->Field) return;
  if (kind->HasValueList()) {
    ComboBox2->setEnabled(true);
    ComboBox2->SetItems(ToQStringList(kind->Values));
    Edit1->setEnabled(false);
    ComboBox2->SetSelectedIndex(0);
  } else {
    ComboBox2->setEnabled(false);
    Edit1->setEnabled(true);
    ComboBox2->SetSelectedIndex(-1);
  }
  Edit1->clear();
}

QString TForm6::SearchText() const {
  const QueryKind* kind = FindQueryKind(ComboBox1->SelectedIndex());
  if (kind != nullptr && kind->HasValueList()) {
    // The entry itself, whatever case the user typed it in; no entry, no text.
    const int value = ComboBox2->SelectedIndex();
    return value < 0 ? QString() : ComboBox2->itemText(value);
  }
  return Edit1->text();
}

void TForm6::Button1Click() {
  // The last query's matches go before this one's are collected.
  m_results.ResetResults();
  const int kind = ComboBox1->SelectedIndex();
  const std::u16string text = ToU16(SearchText());
  MatchIndices matches;
  ForEachMatch(m_enterprises, kind, text,
               [&](std::size_t index) { matches.push_back(static_cast<std::uint32_t>(index)); });
  m_results.ShowMatches(m_enterprises, std::move(matches));
  m_results.exec();
  close();
}
