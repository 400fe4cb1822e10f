#pragma once
// The query result window: the enterprises a query found, in the five summary columns.

#include <QDialog>
#include <cstdint>
#include <vector>

#include "domain/SummaryColumns.h"
#include "registry/EnterpriseList.h"
#include "ui/MatchIndices.h"

class QTableView;
class SummaryTableModel;

class TForm5 final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm5)

 public:
  // The window follows the register: before it moves the enterprises shown, they are kept (see
  // KeepShownRows). The register outlives the window.
  explicit TForm5(EnterpriseList& enterprises, QWidget* parent = nullptr);
  ~TForm5() override;

  // Writes the header captions and leaves one empty row below them: nothing of an earlier
  // query stays.
  void ResetResults();
  // How a query shows its matches: as a view of the register at these indices, in this order, in
  // place of anything shown before. One change of the table for all of them, and each row
  // decoded only when it is painted. The register must not change while they are shown.
  void ShowMatches(const EnterpriseList& enterprises, MatchIndices matches);
  // The register is about to drop or reload enterprises: the matches shown stay as they are,
  // copied out of it, while the window is open; a closed window lets them go. Should memory be
  // too short for the copy, the window is emptied instead.
  void KeepShownRows() noexcept;

  SummaryTableModel& ResultModel() const noexcept { return *m_model; }

  QTableView* StringGrid1 = nullptr;

 private:
  // The five texts of a row above the trailing empty one.
  SummaryRow Row(std::size_t index) const;

  // The table shows the matches, or, once the register changed under an open window, the rows
  // kept from them.
  const EnterpriseList* m_enterprises = nullptr;
  // Four bytes for each match: a register never holds four billion enterprises.
  MatchIndices m_matches;
  std::vector<SummaryRow> m_rows;
  SummaryTableModel* m_model = nullptr;
  EnterpriseList& m_register;
  EnterpriseList::ListenerId m_listener = 0;
};
