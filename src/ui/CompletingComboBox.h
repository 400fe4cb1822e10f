#pragma once
// An editable drop-down list that completes what the user types to its first matching item.

#include <QComboBox>
#include <QStringList>

// Typing completes the text to the first item, in list order, that begins with the typed
// characters, letter case ignored. The typed characters keep their case; the added rest is
// highlighted so that the next character replaces it, and that item becomes the selected item.
// A text no item begins with, and any deletion of characters, leaves no item selected (-1).
// The text the field shows is always its value, selected item or not.
class CompletingComboBox final : public QComboBox {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CompletingComboBox)

 public:
  explicit CompletingComboBox(QWidget* parent = nullptr);

  // The selected item, or -1. Unlike QComboBox::currentIndex, it follows typing.
  int SelectedIndex() const noexcept { return m_selected; }
  // Selects an item and shows its text. -1 clears the selection; when an item was selected,
  // its text is cleared too, otherwise the typed text stays.
  void SetSelectedIndex(int index);
  // Replaces the items; nothing is selected afterwards and the text is kept.
  void SetItems(const QStringList& items);

 signals:
  // Every change of the selected item, by choice from the list or by typing.
  void SelectedIndexChanged(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Select(int index);

  int m_selected = -1;
};
