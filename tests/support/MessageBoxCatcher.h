#pragma once
// Message boxes caught instead of shown, for the window tests and the benchmarks of the windows:
// while a catcher lives, no box waits for a click.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

// One message box as the program built it.
struct CaughtBox {
  QMessageBox::Icon Icon;
  QString Title;
  QString Text;         // as the user reads it: the invisible line break opportunities left out
  QStringList Buttons;  // button texts in the box's order
  QString DefaultButton;
};

// While it lives, every message box is recorded instead of shown and answered with the next
// queued answer (OK when none is queued).
class MessageBoxCatcher final {
 public:
  MessageBoxCatcher();
  MessageBoxCatcher(const MessageBoxCatcher&) = delete;
  MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;
  ~MessageBoxCatcher();

  void Answer(QMessageBox::StandardButton button) { m_answers.push_back(button); }
  const std::vector<CaughtBox>& Boxes() const { return m_boxes; }
  QStringList Texts() const;
  void Clear() { m_boxes.clear(); }

 private:
  std::vector<CaughtBox> m_boxes;
  std::deque<QMessageBox::StandardButton> m_answers;
};
