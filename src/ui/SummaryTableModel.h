#pragma once
// The model of both enterprise tables: the five summary columns with their captions as the
// header, one row per enterprise, and one trailing empty row.

#include <QAbstractTableModel>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <optional>

#include "domain/SummaryColumns.h"
#include "registry/EnterpriseList.h"

class SummaryTableModel final : public QAbstractTableModel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SummaryTableModel)

 public:
  // Gives the five texts of data row i; the model keeps no copy of them, so a table of the whole
  // register costs no memory of its own.
  using RowSource = std::function<SummaryRow(std::size_t)>;
  // How many rows the source holds right now. While the source and the model are brought into
  // step, a row the source no longer holds reads as empty.
  using RowCount = std::function<std::size_t()>;

  SummaryTableModel(RowCount count, RowSource source, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Writes the five captions into the header.
  void ShowHeaders();
  // The rows above the trailing empty row.
  std::size_t DataRowCount() const noexcept { return m_dataRows; }
  // The source tells the model of each row it gains or loses, just before and just after, the
  // way the register's listener does. A row gained at the end fills the empty row and a new
  // empty row follows; after a row lost, the rows below it move up by one.
  void RowAboutToBeAdded(std::size_t index);
  void RowAdded(std::size_t index);
  void RowAboutToBeRemoved(std::size_t index);
  void RowRemoved(std::size_t index);
  // The listener that has the model follow a register whose enterprises are its rows: each
  // enterprise that joins or leaves the register, its row with it; a register reloaded whole,
  // one reset of the model to what it now holds.
  EnterpriseList::Listener RegisterListener();
  // No data rows left: only the empty row.
  void Clear();
  // The source now holds `count` rows, all of them new: one reset of the model for them all,
  // however many there are.
  void ShowRows(std::size_t count);

 private:
  const SummaryRow& Row(std::size_t index) const;

  RowCount m_count;
  RowSource m_source;
  QStringList m_headers;
  std::size_t m_dataRows = 0;
  // A view asks for a row's cells one after another; the row is made once for all five.
  mutable std::optional<std::pair<std::size_t, SummaryRow>> m_cachedRow;
};
