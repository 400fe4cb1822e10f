/*
 * Answers a view from the source on demand, keeping only the captions, a row count and the last
 * row read. Each row change takes two calls: the first opens Qt's notification while the count is
 * still old, the second updates the count, drops the cached row and closes it. RegisterListener
 * ties these pairs to a register's events, while ShowRows does the whole step as one reset.
 */
#include "ui/SummaryTableModel.h"

#include "ui/PlainTextDisplay.h"
#include "ui/StringConversion.h"

SummaryTableModel::SummaryTableModel(RowCount count, RowSource source, QObject* parent)
    : QAbstractTableModel(parent), m_count(std::move(count)), m_source(std::move(source)) {}

int SummaryTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_dataRows) + 1;
}

int SummaryTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kSummaryColumnCount);
}

QVariant SummaryTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const auto row = static_cast<std::size_t>(index.row());
  // With 3 data rows, row 3 is the empty one. The second test keeps m_source from being asked past
  // its end when the source has shrunk before m_dataRows has.
  if (row >= m_dataRows || row >= m_count()) return QString();
  const QString text = ToQString(Row(row)[static_cast<std::size_t>(index.column())]);
  return role == Qt::ToolTipRole ? PlainToolTip(text) : text;
}

QVariant SummaryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal)
    return section < m_headers.size() ? m_headers[section] : QString();
  return section + 1;
}

Qt::ItemFlags SummaryTableModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void SummaryTableModel::ShowHeaders() {
  m_headers.clear();
  for (const auto caption : SummaryHeaders()) m_headers.append(ToQString(caption));
  emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(kSummaryColumnCount) - 1);
}

void SummaryTableModel::RowAboutToBeAdded(std::size_t index) {
  const int row = static_cast<int>(index);
  // An index equal to the count inserts above the empty row: with 3 data rows, the new row is 3
  // and the empty one becomes 4.
  beginInsertRows({}, row, row);
}

void SummaryTableModel::RowAdded(std::size_t) {
  ++m_dataRows;
  m_cachedRow.reset();
  endInsertRows();
}

void SummaryTableModel::RowAboutToBeRemoved(std::size_t index) {
  const int row = static_cast<int>(index);
  beginRemoveRows({}, row, row);
}

void SummaryTableModel::RowRemoved(std::size_t) {
  --m_dataRows;
  // Once row 2 goes, the old row 3 answers to index 2, so texts cached under 2 would be wrong.
  m_cachedRow.reset();
  endRemoveRows();
}

EnterpriseList::Listener SummaryTableModel::RegisterListener() {
  EnterpriseList::Listener listener;
  listener.AboutToAdd = [this](std::size_t index) { RowAboutToBeAdded(index); };
  listener.Added = [this](std::size_t index) { RowAdded(index); };
  listener.AboutToRemove = [this](std::size_t index, EnterpriseList::Cause) {
    RowAboutToBeRemoved(index);
  };
  listener.Removed = [this](std::size_t index, EnterpriseList::Cause) { RowRemoved(index); };
  listener.AboutToReset = [this] { beginResetModel(); };
  listener.Reset = [this] {
    m_dataRows = m_count();
    m_cachedRow.reset();
    endResetModel();
  };
  return listener;
}

void SummaryTableModel::Clear() { ShowRows(0); }

void SummaryTableModel::ShowRows(std::size_t count) {
  beginResetModel();
  m_dataRows = count;
  m_cachedRow.reset();
  endResetModel();
}

const SummaryRow& SummaryTableModel::Row(std::size_t index) const {
  // The index is the only key. The returned reference holds until another row is read or the cache
  // is dropped.
  if (!m_cachedRow || m_cachedRow->first != index) m_cachedRow.emplace(index, m_source(index));
  return m_cachedRow->second;
}
