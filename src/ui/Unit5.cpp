#include "ui/Unit5.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "registry/EnterpriseList.h"
#include "ui/MemoryReserve.h"
#include "ui/SummaryTableModel.h"
#include "ui/SummaryTableView.h"
#include "ui/ToolWindow.h"

TForm5::TForm5(EnterpriseList& enterprises, QWidget* parent)
    : QDialog(parent), m_register(enterprises) {
  SetUpToolWindow(*this, "Form5", QStringLiteral("Запрос"), 87, 120, 844, 337);
  m_model = new SummaryTableModel([this] { return m_matches.size() + m_rows.size(); },
                                  [this](std::size_t index) { return Row(index); }, this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = MakeSummaryTableView(this);
  StringGrid1->horizontalHeader()->setDefaultSectionSize(167);
  StringGrid1->setModel(m_model);
  layout->addWidget(StringGrid1);

  // The results show what they showed: before the register drops enterprises it holds or reloads
  // them all (an addition moves none), while the rows are still what they were, they keep their
  // own copy.
  EnterpriseList::Listener listener;
  listener.AboutToRemove = [this](std::size_t, EnterpriseList::Cause) { KeepShownRows(); };
  listener.AboutToReset = [this] { KeepShownRows(); };
  m_listener = m_register.AddListener(std::move(listener));
}

TForm5::~TForm5() { m_register.RemoveListener(m_listener); }

SummaryRow TForm5::Row(std::size_t index) const {
  if (index < m_matches.size()) return m_enterprises->Summary(m_matches[index]);
  return m_rows.at(index - m_matches.size());
}

void TForm5::ResetResults() {
  m_enterprises = nullptr;
  m_matches = {};
  m_rows.clear();
  m_model->Clear();
  m_model->ShowHeaders();
  StringGrid1->setCurrentIndex(m_model->index(0, 0));
}

void TForm5::ShowMatches(const EnterpriseList& enterprises, MatchIndices matches) {
  // Qt cannot survive running out of memory while the table takes its rows: the room is made
  // sure of first, and the query ends with the error box instead.
  EnsureMemoryFor(MemoryForTableRows(matches.size() + 1));
  m_enterprises = &enterprises;
  m_matches = std::move(matches);
  m_rows.clear();
  m_model->ShowRows(m_matches.size());
  m_model->ShowHeaders();
  StringGrid1->setCurrentIndex(m_model->index(0, 0));
}

void TForm5::KeepShownRows() noexcept {
  if (m_enterprises == nullptr) return;
  if (isVisible()) {
    try {
      std::vector<SummaryRow> rows;
      rows.reserve(m_matches.size() + m_rows.size());
      for (std::size_t i = 0; i < m_matches.size(); ++i) {
        rows.push_back(m_enterprises->Summary(m_matches[i]));
      }
      std::move(m_rows.begin(), m_rows.end(), std::back_inserter(rows));
      // The same rows with the same texts: nothing for the table to redraw.
      m_rows = std::move(rows);
      m_matches = {};
      m_enterprises = nullptr;
      return;
    } catch (...) {
    }
  }
  ResetResults();
}
