#include "ui/BlankAreaClickFilter.h"

#include <QAbstractItemView>
#include <QMouseEvent>

BlankAreaClickFilter::BlankAreaClickFilter(QAbstractItemView& view) : QObject(&view), m_view(view) {
  m_view.viewport()->installEventFilter(this);
}

bool BlankAreaClickFilter::eventFilter(QObject* watched, QEvent* event) {
  // The type first: while the view is being destroyed its viewport still sends events here, and
  // the view may no longer be asked for anything.
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
  if (watched != m_view.viewport()) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (m_view.indexAt(mouse->position().toPoint()).isValid()) return false;
  if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton)
    emit DoubleClicked();
  return true;
}
