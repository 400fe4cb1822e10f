#include "ui/CompletingComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

CompletingComboBox::CompletingComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  // Left alone, the combo box re-selects the matching item when editing finishes and rewrites the
  // text in the item's case; the typed case must stay.
  disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
  connect(this, &QComboBox::activated, this, [this](int index) { Select(index); });
}

void CompletingComboBox::Select(int index) {
  if (index == m_selected) return;
  m_selected = index;
  emit SelectedIndexChanged(index);
}

void CompletingComboBox::SetSelectedIndex(int index) {
  if (index < 0) {
    if (m_selected >= 0) {
      const QSignalBlocker blocker(this);
      setCurrentIndex(-1);
      setEditText(QString());
    }
  } else {
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    setEditText(itemText(index));
    lineEdit()->setCursorPosition(0);  // a long item shows its beginning
  }
  Select(index < 0 ? -1 : index);
}

void CompletingComboBox::SetItems(const QStringList& items) {
  const QString text = currentText();
  {
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(text);
  }
  Select(-1);
}

void CompletingComboBox::keyPressEvent(QKeyEvent* event) {
  QLineEdit* edit = lineEdit();
  const QString before = edit->text();
  // What the user typed: the text less a highlighted completion at its end.
  const int typedBefore = edit->hasSelectedText() &&
                                  edit->selectionStart() + edit->selectedText().size() == before.size()
                              ? edit->selectionStart()
                              : before.size();
  const int indexBefore = currentIndex();

  QComboBox::keyPressEvent(event);

  if (currentIndex() != indexBefore) {
    // Keyboard navigation through the items chose one.
    Select(currentIndex());
    return;
  }
  const QString typed = edit->text();
  if (typed == before) return;  // cursor movement and the like
  if (typed.size() <= typedBefore) {
    Select(-1);  // characters were deleted
    return;
  }
  int match = -1;
  for (int i = 0; i < count(); ++i) {
    if (itemText(i).startsWith(typed, Qt::CaseInsensitive)) {
      match = i;
      break;
    }
  }
  if (match >= 0) {
    const QString completed = typed + itemText(match).mid(typed.size());
    edit->setText(completed);
    edit->setSelection(completed.size(), typed.size() - completed.size());
  }
  Select(match);
}
