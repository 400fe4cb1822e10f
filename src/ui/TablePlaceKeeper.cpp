#include "ui/TablePlaceKeeper.h"

#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <utility>

#include "ui/SummaryTableModel.h"

namespace {

// How many enterprises below a row a place remembers: enough that one of them outlives a
// deletion made elsewhere, few enough to find again at once in any register.
constexpr std::size_t kPlaceDepth = 8;

}  // namespace

TablePlaceKeeper::TablePlaceKeeper(EnterpriseList& enterprises, SummaryTableModel& model,
                                   QTableView& table)
    : m_enterprises(enterprises), m_model(model), m_table(table) {
  m_listener = m_enterprises.AddListener(MakeListener());
}

TablePlaceKeeper::~TablePlaceKeeper() { m_enterprises.RemoveListener(m_listener); }

bool TablePlaceKeeper::Viewed() const { return m_table.model() == &m_model; }

EnterpriseList::Listener TablePlaceKeeper::MakeListener() {
  // The model follows the register row by row. Qt keeps the current row and the selection on the
  // same enterprise through an addition at the end and through a deletion of another row, and
  // moves it to the next row when its own goes; only another copy's deletion of the current
  // enterprise, the top of the view and a reload need help. While the register loads the view
  // has no model yet, and there is no place to keep.
  const EnterpriseList::Listener rows = m_model.RegisterListener();
  EnterpriseList::Listener listener = rows;
  listener.AboutToRemove = [this, rows](std::size_t index, EnterpriseList::Cause cause) {
    BeforeRemoval(index, cause);
    rows.AboutToRemove(index, cause);
  };
  listener.Removed = [this, rows](std::size_t index, EnterpriseList::Cause cause) {
    rows.Removed(index, cause);
    AfterRemoval(index);
  };
  listener.AboutToReset = [this, rows] {
    BeforeReset();
    rows.AboutToReset();
  };
  listener.Reset = [this, rows] {
    rows.Reset();
    AfterReset();
  };
  return listener;
}

void TablePlaceKeeper::BeforeRemoval(std::size_t index, EnterpriseList::Cause cause) {
  if (!Viewed()) return;
  m_topBefore.Row = TopRow();
  const QModelIndex current = m_table.currentIndex();
  m_currentGoes = current.isValid() && current.row() == static_cast<int>(index) &&
                  cause == EnterpriseList::Cause::AnotherCopy;
}

void TablePlaceKeeper::AfterRemoval(std::size_t index) {
  if (!Viewed()) return;
  if (std::exchange(m_currentGoes, false)) {
    ClearCurrent();
  } else if (m_table.currentIndex().isValid()) {
    // The row that took the current one's place is selected as well as current.
    SelectCurrent(m_table.currentIndex().row());
  }
  if (static_cast<int>(index) < m_topBefore.Row) ScrollTopTo(m_topBefore.Row - 1);
}

void TablePlaceKeeper::BeforeReset() {
  if (!Viewed()) return;
  const QModelIndex current = m_table.currentIndex();
  m_currentBefore.reset();
  if (current.isValid()) m_currentBefore = PlaceOf(current.row());
  m_topBefore = PlaceOf(TopRow());
}

void TablePlaceKeeper::AfterReset() {
  if (!Viewed()) return;
  // The current row first: making it current scrolls it into view when it is not. Its enterprise
  // gone (the register read anew whole), nothing is current.
  const Place* const current = m_currentBefore ? &*m_currentBefore : nullptr;
  if (current == nullptr ||
      (!current->Enterprises.empty() && !m_enterprises.Find(current->Enterprises.front()))) {
    ClearCurrent();
  } else {
    SelectCurrent(RowOf(*current));
  }
  ScrollTopTo(RowOf(m_topBefore));
}

TablePlaceKeeper::Place TablePlaceKeeper::PlaceOf(int row) const {
  Place place;
  place.Row = std::max(row, 0);
  const std::size_t count = m_enterprises.Count();
  for (auto index = static_cast<std::size_t>(place.Row);
       index < count && place.Enterprises.size() < kPlaceDepth; ++index) {
    place.Enterprises.push_back(m_enterprises.IdentityAt(index));
  }
  return place;
}

int TablePlaceKeeper::RowOf(const Place& place) const {
  const int emptyRow = static_cast<int>(m_enterprises.Count());
  // The trailing empty row stays the empty row.
  if (place.Enterprises.empty()) return emptyRow;
  for (const auto& enterprise : place.Enterprises) {
    if (const auto index = m_enterprises.Find(enterprise)) return static_cast<int>(*index);
  }
  // Every one of them is gone: the same row number, as near as the register now allows.
  return std::min(place.Row, emptyRow);
}

int TablePlaceKeeper::TopRow() const { return std::max(m_table.rowAt(0), 0); }

void TablePlaceKeeper::ScrollTopTo(int row) {
  // The scroll bar's range follows the new row count only once the view lays its rows out.
  m_table.doItemsLayout();
  QScrollBar& bar = *m_table.verticalScrollBar();
  bar.setValue(m_table.verticalScrollMode() == QAbstractItemView::ScrollPerItem
                   ? row
                   : bar.value() + m_table.rowViewportPosition(row));
}

void TablePlaceKeeper::ClearCurrent() {
  QItemSelectionModel& selection = *m_table.selectionModel();
  selection.clearSelection();
  selection.clearCurrentIndex();
}

void TablePlaceKeeper::SelectCurrent(int row) {
  const int viewRow = std::clamp(row, 0, m_model.rowCount() - 1);
  m_table.selectionModel()->setCurrentIndex(
      m_model.index(viewRow, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
