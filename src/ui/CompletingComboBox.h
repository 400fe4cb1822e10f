#pragma once
// An editable drop-down list that completes what the user types to its first matching item.

#include <QComboBox>
#include <QStringList>

// The selected item always belongs to the text the field shows, whatever way the text changed:
// - Typing at the end completes the text to the first item, in list order, that begins with the
//   typed characters, letter case ignored. The typed characters keep their case; the added rest
//   is highlighted so that the next character replaces it, and that item becomes the selected
//   item; a text no item begins with leaves no item selected (-1).
// - Deleting characters (Backspace, Delete, Cut, the context menu's Delete, an undo that takes
//   characters away) leaves no item selected.
// - Any other change (paste, drag-and-drop, undo and redo, a middle-click paste, a text set by the
//   program) selects the item whose text equals the shown text, letter case ignored, or none.
// Qt's own current item follows the selected one, so the arrow keys and the pop-up start from
// what is shown. The text the field shows is always its value, selected item or not.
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

  void showPopup() override;

 signals:
  // Every change of the selected item, whatever caused it.
  void SelectedIndexChanged(int index);
  // Every change the user made: to the text by any means, or a choice of an item from the list
  // (even the item already selected). Emitted once the selected item is in step with the text.
  void ChangedByUser();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The line edit's text changed by any means other than a key press handled below.
  void TextChanged(const QString& text);
  // An item was chosen from the list, with the mouse or the wheel.
  void Chosen(int index);
  // Sets the selected item and moves Qt's current item to it, keeping the shown text.
  void Select(int index);
  // Moves Qt's current item to the selected one, or to none, keeping the text, the cursor and the
  // highlight exactly as they are.
  void MoveCurrentItem(int index);
  // Where the selected item is none, Qt's current item is moved to none only when it is about to
  // matter: moving it changes the line edit's text, and that costs the user the undo history.
  void ClearStaleCurrentItem();
  int ItemEqualTo(const QString& text) const;
  int ItemBeginningWith(const QString& text) const;

  int m_selected = -1;
  QString m_shown;          // the text as last brought in step with the selected item
  int m_keyDepth = 0;       // inside keyPressEvent, which settles the change afterwards
  bool m_syncing = false;   // the line edit's text is being changed by this class itself
  bool m_userEdit = false;  // the line edit reported the change under way as the user's
};
