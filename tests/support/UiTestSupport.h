#pragma once
// The test toolkit's windows part: message boxes caught instead of shown, modal windows driven
// while they are open, and typing.

#include <QString>
#include <functional>

#include "support/MessageBoxCatcher.h"

class QWidget;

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
