#include "ui/CompletingComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <utility>

namespace {

// Whether `after` is `before` with one run of characters taken out.
bool IsDeletion(const QString& before, const QString& after) {
  if (after.size() >= before.size()) return false;
  qsizetype prefix = 0;
  while (prefix < after.size() && after[prefix] == before[prefix]) ++prefix;
  qsizetype suffix = 0;
  while (suffix < after.size() - prefix &&
         after[after.size() - 1 - suffix] == before[before.size() - 1 - suffix]) {
    ++suffix;
  }
  return prefix + suffix == after.size();
}

bool IsNavigationKey(int key) {
  return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
         key == Qt::Key_PageDown;
}

// Raises a flag for as long as it lives.
class Raised final {
 public:
  explicit Raised(bool& flag) : m_flag(flag), m_was(std::exchange(flag, true)) {}
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;
  ~Raised() { m_flag = m_was; }

 private:
  bool& m_flag;
  bool m_was;
};

// What a screen reader learns of the list: its name is its label's text (Qt's own interface
// names an editable list by its text on Linux), its value the text it shows, and its parts the
// item list and the line edit, as Qt's own.
class CompletingComboBoxAccessible final : public QAccessibleWidget {
 public:
  explicit CompletingComboBoxAccessible(CompletingComboBox* box)
      : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Box()->currentText();
    return QAccessibleWidget::text(t);  // the name: the accessible name or the label's text
  }
  int childCount() const override { return 2; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
    if (index == 1) return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child->object() == Box()->view()) return 0;
    if (child->object() == Box()->lineEdit()) return 1;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = Box()->lineEdit()->mapFromGlobal(QPoint(x, y));
    return Box()->lineEdit()->rect().contains(at) ? child(1) : nullptr;
  }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (Box()->view()->isVisible()) {
      Box()->hidePopup();
    } else {
      Box()->showPopup();
    }
  }

 private:
  CompletingComboBox* Box() const { return static_cast<CompletingComboBox*>(widget()); }
};

QAccessibleInterface* AccessibleCompletingComboBox(const QString& className, QObject* object) {
  if (className != QLatin1String(CompletingComboBox::staticMetaObject.className())) return nullptr;
  return new CompletingComboBoxAccessible(static_cast<CompletingComboBox*>(object));
}

}  // namespace

CompletingComboBox::CompletingComboBox(QWidget* parent) : QComboBox(parent) {
  static const bool named = (QAccessible::installFactory(AccessibleCompletingComboBox), true);
  Q_UNUSED(named);
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  // Left alone, the combo box re-selects the matching item when editing finishes or Return is
  // pressed, and rewrites the text in the item's case; the typed case must stay.
  disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
  disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
  // The line edit reports every change of its text, by whatever means; textEdited comes first
  // and only for the user's own changes.
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_userEdit = true; });
  connect(lineEdit(), &QLineEdit::textChanged, this, &CompletingComboBox::TextChanged);
  connect(this, &QComboBox::activated, this, &CompletingComboBox::Chosen);
  m_shown = lineEdit()->text();
}

int CompletingComboBox::ItemEqualTo(const QString& text) const {
  for (int i = 0; i < count(); ++i) {
    if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

int CompletingComboBox::ItemBeginningWith(const QString& text) const {
  for (int i = 0; i < count(); ++i) {
    if (itemText(i).startsWith(text, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

void CompletingComboBox::MoveCurrentItem(int index) {
  if (currentIndex() == index) return;
  QLineEdit* edit = lineEdit();
  const QString text = edit->text();
  const int cursor = edit->cursorPosition();
  const int start = edit->selectionStart();
  const int length = start < 0 ? 0 : static_cast<int>(edit->selectedText().size());
  const Raised syncing(m_syncing);
  {
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
  }
  if (edit->text() == text) return;
  // Qt wrote the item's text into the field; the field keeps showing what it showed.
  edit->setText(text);
  if (length > 0) {
    if (cursor == start) {
      edit->setSelection(start + length, -length);
    } else {
      edit->setSelection(start, length);
    }
  } else {
    edit->setCursorPosition(cursor);
  }
}

void CompletingComboBox::ClearStaleCurrentItem() {
  if (m_selected < 0 && currentIndex() >= 0) MoveCurrentItem(-1);
}

void CompletingComboBox::Select(int index) {
  if (index >= 0) MoveCurrentItem(index);
  m_shown = lineEdit()->text();
  if (index == m_selected) return;
  m_selected = index;
  emit SelectedIndexChanged(index);
}

void CompletingComboBox::SetSelectedIndex(int index) {
  if (index < 0) {
    if (m_selected >= 0) {
      const Raised syncing(m_syncing);
      const QSignalBlocker blocker(this);
      setCurrentIndex(-1);
      setEditText(QString());
    }
  } else {
    const Raised syncing(m_syncing);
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
    const Raised syncing(m_syncing);
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(text);
  }
  Select(-1);
}

void CompletingComboBox::TextChanged(const QString& text) {
  const bool byUser = std::exchange(m_userEdit, false);
  if (m_syncing || m_keyDepth > 0) return;
  const QString before = std::exchange(m_shown, text);
  if (text == before) return;
  Select(IsDeletion(before, text) ? -1 : ItemEqualTo(text));
  if (byUser) emit ChangedByUser();
}

void CompletingComboBox::Chosen(int index) {
  if (m_keyDepth > 0) return;  // the arrow keys: keyPressEvent settles it
  Select(index);
  emit ChangedByUser();
}

void CompletingComboBox::keyPressEvent(QKeyEvent* event) {
  QLineEdit* edit = lineEdit();
  const QString before = edit->text();
  // What the user typed: the text less a highlighted completion at its end.
  const int typedBefore =
      edit->hasSelectedText() &&
              edit->selectionStart() + edit->selectedText().size() == before.size()
          ? edit->selectionStart()
          : static_cast<int>(before.size());
  if (IsNavigationKey(event->key())) ClearStaleCurrentItem();
  const int indexBefore = currentIndex();
  // A printable character, as opposed to a shortcut such as Ctrl+V or Ctrl+Z.
  const bool typing = !event->text().isEmpty() && event->text().front().isPrint() &&
                      !(event->modifiers() & Qt::ControlModifier);

  ++m_keyDepth;
  QComboBox::keyPressEvent(event);
  --m_keyDepth;
  m_userEdit = false;

  if (currentIndex() != indexBefore) {
    // Keyboard navigation through the items chose one.
    Select(currentIndex());
    emit ChangedByUser();
    return;
  }
  const QString typed = edit->text();
  if (typed == before) return;  // cursor movement and the like
  if (typing && typed.size() > typedBefore && edit->cursorPosition() == typed.size()) {
    const int match = ItemBeginningWith(typed);
    if (match >= 0 && itemText(match).size() > typed.size()) {
      // The rest goes in as an edit: setting the whole text would clear the undo history.
      const Raised syncing(m_syncing);
      edit->insert(itemText(match).mid(typed.size()));
      edit->setSelection(static_cast<int>(edit->text().size()),
                         static_cast<int>(typed.size() - edit->text().size()));
    }
    Select(match);
  } else if (IsDeletion(before, typed)) {
    Select(-1);
  } else {
    Select(ItemEqualTo(typed));
  }
  emit ChangedByUser();
}

void CompletingComboBox::wheelEvent(QWheelEvent* event) {
  ClearStaleCurrentItem();
  QComboBox::wheelEvent(event);
}

void CompletingComboBox::showPopup() {
  ClearStaleCurrentItem();
  QComboBox::showPopup();
}
