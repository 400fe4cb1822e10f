#pragma once
// Clicks on the blank part of a table, away from every cell.

#include <QObject>

class QAbstractItemView;

// Installed on a table's viewport. A press away from every cell (below the last row, say) would
// clear the selection while the current row stays; the filter eats such presses, so the current
// row keeps its selection, and reports a double click there instead.
class BlankAreaClickFilter final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(BlankAreaClickFilter)

 public:
  // Installs itself on the view's viewport; the view owns it.
  explicit BlankAreaClickFilter(QAbstractItemView& view);

 signals:
  // A left double click away from every cell.
  void DoubleClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractItemView& m_view;
};
