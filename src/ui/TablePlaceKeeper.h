#pragma once
// Keeps the main table's place while the register changes under it: the model follows every
// change, the same rows stay at the top of the view, and the current row stays on the same
// enterprise. When another copy deleted that enterprise, nothing stays current or selected: the
// row that took its place is one the user never chose. This copy's own deletion makes the next
// row current, as it always does. Which of the two a removal is, the register says with it.

#include <optional>
#include <vector>

#include "registry/EnterpriseList.h"

class QTableView;
class SummaryTableModel;

class TablePlaceKeeper final {
 public:
  // Becomes one of the register's listeners, for the model and for the table's place, until it
  // goes.
  TablePlaceKeeper(EnterpriseList& enterprises, SummaryTableModel& model, QTableView& table);
  TablePlaceKeeper(const TablePlaceKeeper&) = delete;
  TablePlaceKeeper& operator=(const TablePlaceKeeper&) = delete;
  ~TablePlaceKeeper();

 private:
  // A place in the table: the enterprise a row showed and those below it, so that when it is
  // gone the next one still there takes its place; no enterprises for the trailing empty row.
  struct Place {
    std::vector<EnterpriseList::EnterpriseIdentity> Enterprises;
    int Row = 0;
  };

  EnterpriseList::Listener MakeListener();
  void BeforeRemoval(std::size_t index, EnterpriseList::Cause cause);
  void AfterRemoval(std::size_t index);
  void BeforeReset();
  void AfterReset();
  bool Viewed() const;
  Place PlaceOf(int row) const;
  int RowOf(const Place& place) const;
  int TopRow() const;
  void ScrollTopTo(int row);
  void SelectCurrent(int row);
  // Nothing current, nothing selected; the view stays where it is.
  void ClearCurrent();

  EnterpriseList& m_enterprises;
  SummaryTableModel& m_model;
  QTableView& m_table;
  EnterpriseList::ListenerId m_listener = 0;
  // Where the table was before the register changed under it; no current place when nothing
  // was current.
  std::optional<Place> m_currentBefore;
  Place m_topBefore;
  // The current row is going with another copy's deletion: nothing is current after it.
  bool m_currentGoes = false;
};
