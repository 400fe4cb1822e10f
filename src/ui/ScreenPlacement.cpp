#include "ui/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

QMargins FrameMargins(const QWidget& window) {
  const QRect outer = window.frameGeometry();
  const QRect client = window.geometry();
  return {client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
          outer.bottom() - client.bottom()};
}

// Every show of the window it watches places the window first. A window manager adds its frame
// only after the window appears, with a move: the window is placed again then, frame and all.
// Moves that leave the frame as it was (the user dragging the window) are left alone.
class PlaceWhenShown final : public QObject {
 public:
  explicit PlaceWhenShown(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent()) return false;
    auto& window = *static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show ||
        (event->type() == QEvent::Move && window.isVisible() && FrameMargins(window) != m_frame)) {
      m_frame = FrameMargins(window);
      KeepOnScreen(window);
    }
    return false;
  }

 private:
  QMargins m_frame;
};

}  // namespace

QRect PlaceOnScreen(const QRect& client, const QMargins& frame, const QRect& available) {
  if (available.contains(client.marginsAdded(frame))) return client;
  const QSize room = available.marginsRemoved(frame).size();
  const QSize size = client.size().boundedTo(room);
  const QRect outer = QRect(client.topLeft(), size).marginsAdded(frame);
  const int left =
      std::clamp(outer.left(), available.left(), available.right() - outer.width() + 1);
  const int top = std::clamp(outer.top(), available.top(), available.bottom() - outer.height() + 1);
  return QRect(QPoint(left + frame.left(), top + frame.top()), size);
}

void KeepOnScreen(QWidget& window) {
  const QRect outer = window.frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(outer.center());
  if (!screen) screen = window.screen();
  if (!screen) return;
  const QRect client = window.geometry();
  const QMargins frame = FrameMargins(window);
  const QRect placed = PlaceOnScreen(client, frame, screen->availableGeometry());
  if (placed == client) return;
  if (placed.size() != client.size()) {
    if (window.minimumSize() == window.maximumSize()) {
      window.setFixedSize(placed.size());  // a fixed-size window keeps a fixed size
    } else {
      window.setMinimumSize(window.minimumSize().boundedTo(placed.size()));
      window.resize(placed.size());
    }
  }
  // A top-level window's position is its frame's.
  window.move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

void KeepOnScreenWhenShown(QWidget& window) { new PlaceWhenShown(window); }
