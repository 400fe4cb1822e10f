#include "ui/SummaryTableView.h"

#include <QHeaderView>
#include <QTableView>

QTableView* MakeSummaryTableView(QWidget* parent) {
  auto* table = new QTableView(parent);
  table->setObjectName(QStringLiteral("StringGrid1"));
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setTabKeyNavigation(false);
  table->setWordWrap(false);
  table->setShowGrid(true);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Row heights never depend on contents: sizing rows to contents takes seconds at 100,000 rows.
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(24);
  table->verticalHeader()->hide();
  // Only the program sizes the columns: no divider can be dragged, and a double click on one is
  // a double click on the header like any other.
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->horizontalHeader()->setStretchLastSection(false);
  table->horizontalHeader()->setHighlightSections(false);
  // The header row is as high as every other row of the grid.
  table->horizontalHeader()->setFixedHeight(24);
  return table;
}
