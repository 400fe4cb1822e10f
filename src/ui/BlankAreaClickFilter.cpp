#include "ui/BlankAreaClickFilter.h"

#include <QAbstractItemView>
#include <QMouseEvent>

BlankAreaClickFilter::BlankAreaClickFilter(QAbstractItemView& view) : QObject(&view), m_view(view) {
  m_view.viewport()->installEventFilter(this);
}

bool BlankAreaClickFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched != m_view.viewport() ||
      (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)) {
    return false;
  }
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (m_view.indexAt(mouse->position().toPoint()).isValid()) return false;
  if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton)
    emit DoubleClicked();
  return true;
}
