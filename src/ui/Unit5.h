#pragma once
// The query result window: the enterprises a query found, in the five summary columns.

#include <QDialog>
#include <vector>

#include "domain/EnterpriseRecord.h"
#include "domain/SummaryColumns.h"

class QTableView;
class SummaryTableModel;

class TForm5 final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm5)

 public:
  explicit TForm5(QWidget* parent = nullptr);
  ~TForm5() override;

  // Writes the header captions and leaves one empty row below them: nothing of an earlier
  // query stays.
  void ResetResults();
  // Fills the trailing empty row with the record's five columns; a new empty row follows. The
  // current row number does not change.
  void AppendResultRow(const EnterpriseRecord& record);

  SummaryTableModel& ResultModel() const noexcept { return *m_model; }

  QTableView* StringGrid1 = nullptr;

 private:
  // The rows the table shows, in the order the query found them.
  std::vector<SummaryRow> m_rows;
  SummaryTableModel* m_model = nullptr;
};
