#pragma once
// The test toolkit's windows part: message boxes caught instead of shown, modal windows driven
// while they are open, and typing.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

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

// Types text into a widget one key at a time, Cyrillic included (QTest::keyClicks handles only
// Latin-1).
void TypeText(QWidget* widget, const QString& text);

// Runs an action that opens a modal window and waits in it. While the first modal window it opens
// is open, `inside` runs on it; then the window is closed if it is still open, so the action
// returns even when a failed check left `inside` early. Answers that window, or null when none
// opened. The modal window open before the action, if any, does not count: calls nest.
QWidget* ModalWindowOpenedBy(const std::function<void()>& action,
                             const std::function<void(QWidget&)>& inside = {});

// The same for a window of a known type: `inside` runs only when the window that opened is one.
// Answers whether it ran.
template <typename Window>
bool WithModalWindow(const std::function<void()>& action,
                     const std::function<void(Window&)>& inside) {
  bool ran = false;
  ModalWindowOpenedBy(action, [&](QWidget& window) {
    if (auto* typed = qobject_cast<Window*>(&window)) {
      ran = true;
      inside(*typed);
    }
  });
  return ran;
}
