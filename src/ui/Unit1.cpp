#include "ui/Unit1.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/BlankAreaClickFilter.h"
#include "ui/ControlFactory.h"
#include "ui/MemoryReserve.h"
#include "ui/MessageBoxes.h"
#include "ui/OpenRegister.h"
#include "ui/SummaryTableModel.h"
#include "ui/SummaryTableView.h"

TForm1::TForm1(Dialogs dialogs, OpenRegister& openRegister, QWidget* parent)
    : QMainWindow(parent), m_dialogs(std::move(dialogs)), m_register(openRegister) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Реестрон 1.0"));
  const EnterpriseList& enterprises = m_register.Enterprises();
  m_model = new SummaryTableModel(
      [&enterprises] { return enterprises.Count(); },
      [&enterprises](std::size_t index) { return enterprises.Summary(index); }, this);
  BuildControls();
  m_register.ShowIn(*this, *m_model, *StringGrid1);
  // An open details window whose enterprise another copy deleted says so.
  EnterpriseList::Listener details;
  details.Removed = [this](std::size_t, EnterpriseList::Cause) { CheckDetailsShown(); };
  details.Reset = [this] { CheckDetailsShown(); };
  m_detailsListener = Enterprises().AddListener(std::move(details));

  move(108, 120);
  resize(856, 412 + menuBar()->sizeHint().height());
  FormResize();
  FormCreate();
  // The view meets the model only once it is loaded: a view that follows 100,000 single-row
  // insertions would take far longer than the load itself. Should memory be short for it (Qt
  // would not survive running out inside), the window shows as many of the enterprises read as
  // memory allows rows for, and the register refuses to be saved from them.
  bool shown = false;
  RunGuarded(this, [this, &shown] {
    EnsureMemoryFor(MemoryForTableRows(Enterprises().Count() + 1));
    StringGrid1->setModel(m_model);
    shown = true;
  });
  if (!shown) {
    StringGrid1->setModel(nullptr);
    m_model->ShowRows(m_register.KeepWhatMemoryAllows());
    StringGrid1->setModel(m_model);
  }
  SetCurrentRow(1);
  m_register.TellNews();
  m_register.StartFollowing();
}

TForm1::~TForm1() {
  // The register outlives the window: it stops showing itself in the table before the table goes.
  Enterprises().RemoveListener(m_detailsListener);
  m_register.Hide();
}

void TForm1::CheckDetailsShown() {
  if (!m_detailsShown || Enterprises().Pinned(*m_detailsShown)) return;
  Enterprises().Unpin(*std::exchange(m_detailsShown, std::nullopt));
  if (m_dialogs.DetailsGone) m_dialogs.DetailsGone();
}

EnterpriseList& TForm1::Enterprises() noexcept { return m_register.Enterprises(); }
const EnterpriseList& TForm1::Enterprises() const noexcept { return m_register.Enterprises(); }

void TForm1::BuildControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  StringGrid1 = MakeSummaryTableView(central);
  layout->addWidget(StringGrid1);

  Panel1 = new QFrame(central);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setFixedHeight(42);
  Button1 = MakeControl<QPushButton>(Panel1, "Button1", {17, 8, 144, 25},
                                     QStringLiteral("Добавить предприятие"));
  Button2 = MakeControl<QPushButton>(Panel1, "Button2", {169, 8, 150, 25},
                                     QStringLiteral("Подробная информация"));
  Button3 =
      MakeControl<QPushButton>(Panel1, "Button3", {329, 8, 150, 25}, QStringLiteral("Удалить"));
  Button4 = MakeControl<QPushButton>(Panel1, "Button4", {490, 8, 141, 25},
                                     QStringLiteral("Формирование запроса"));
  layout->addWidget(Panel1);
  setCentralWidget(central);

  setTabOrder(StringGrid1, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, Button4);

  N1 = menuBar()->addMenu(QStringLiteral("Файл"));
  N1->setObjectName(QStringLiteral("N1"));
  N3 = N1->addAction(QStringLiteral("Выход"));
  N3->setObjectName(QStringLiteral("N3"));
  N2 = menuBar()->addAction(QStringLiteral("О программе"));
  N2->setObjectName(QStringLiteral("N2"));

  connect(Button1, &QPushButton::clicked, this, Guarded(this, &TForm1::Button1Click));
  connect(Button2, &QPushButton::clicked, this, Guarded(this, &TForm1::Button2Click));
  connect(Button3, &QPushButton::clicked, this, Guarded(this, &TForm1::Button3Click));
  connect(Button4, &QPushButton::clicked, this, Guarded(this, &TForm1::Button4Click));
  // A double click on a row makes it current first; one on the header row or below the last row
  // leaves the current row as it is. Either way the current row is shown.
  const auto dblClick = Guarded(this, &TForm1::StringGrid1DblClick);
  connect(StringGrid1, &QTableView::doubleClicked, this, dblClick);
  connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, dblClick);
  connect(new BlankAreaClickFilter(*StringGrid1), &BlankAreaClickFilter::DoubleClicked, this,
          dblClick);
  connect(N2, &QAction::triggered, this, Guarded(this, &TForm1::N2Click));
  connect(N3, &QAction::triggered, this, Guarded(this, &TForm1::N3Click));
}

void TForm1::FormCreate() {
  ShowHeaders();
  RunGuarded(this, [this] { m_register.Load(); });
}

void TForm1::FormResize() {
  const int width = frameGeometry().width();
  if (width == m_columnsForWidth) return;
  m_columnsForWidth = width;
  StringGrid1->horizontalHeader()->setDefaultSectionSize(width / 5 - 3);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TForm1::moveEvent(QMoveEvent* event) {
  // A window manager adds its frame later with a move and no resize: the outer width changes.
  QMainWindow::moveEvent(event);
  FormResize();
}

void TForm1::ShowHeaders() { m_model->ShowHeaders(); }

void TForm1::AddEnterprise(const EnterpriseRecord& record) {
  const bool onEmptyRow = !EnterpriseSelected();
  m_register.AddEnterprise(record);
  // The empty row moved down past every enterprise that joined, the new one last.
  if (onEmptyRow) SetCurrentRow(static_cast<int>(Enterprises().Count()));
}

int TForm1::CurrentRow() const {
  const QModelIndex current = StringGrid1->currentIndex();
  if (!current.isValid()) return m_model->rowCount();  // the trailing empty row
  return current.row() + 1;
}

void TForm1::SetCurrentRow(int row) {
  const int viewRow = std::clamp(row - 1, 0, m_model->rowCount() - 1);
  StringGrid1->selectionModel()->setCurrentIndex(
      m_model->index(viewRow, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TForm1::EnterpriseSelected() const { return CurrentRow() - 1 <= Enterprises().LastIndex(); }

bool TForm1::FillDetails() {
  if (!EnterpriseSelected()) return false;
  if (m_dialogs.FillDetails) {
    m_dialogs.FillDetails(Enterprises().At(static_cast<std::size_t>(CurrentRow() - 1)));
  }
  return true;
}

void TForm1::Button1Click() {
  if (m_register.Refuse(OpenRegister::Change::Addition)) return;
  if (m_dialogs.Add) m_dialogs.Add();
}

void TForm1::Button2Click() {
  if (!m_dialogs.Details || !FillDetails()) return;
  // Followed only while the details window is open: a new look at it shows the register anew.
  m_detailsShown = Enterprises().Pin(static_cast<std::size_t>(CurrentRow() - 1));
  const auto closed = qScopeGuard([this] {
    if (m_detailsShown) Enterprises().Unpin(*std::exchange(m_detailsShown, std::nullopt));
  });
  m_dialogs.Details();
}

void TForm1::StringGrid1DblClick() { Button2Click(); }

void TForm1::Button3Click() {
  // The empty row selects nothing, whether this copy may change the register or not.
  if (!EnterpriseSelected()) {
    ShowPlainMessage(this, QStringLiteral("Предприятие не выбрано"));
    return;
  }
  if (m_register.Refuse(OpenRegister::Change::Deletion)) return;
  // The enterprise is taken now, pinned rather than by its row number: another copy may change
  // the register while the question is open, and the rows with it; its twins are not it.
  const EnterpriseList::PinId chosen =
      Enterprises().Pin(static_cast<std::size_t>(CurrentRow() - 1));
  const auto unpin = qScopeGuard([this, chosen] { Enterprises().Unpin(chosen); });
  if (!AskOkCancel(this, QStringLiteral("Information"), QStringLiteral("Удалить предприятие?"))) {
    return;
  }
  // The enterprise leaves the register and the table; the rows below it move up, and the next
  // one becomes current.
  m_register.DeleteEnterprise(chosen);
}

void TForm1::Button4Click() {
  if (m_dialogs.Query) m_dialogs.Query();
}

void TForm1::N2Click() {
  if (m_dialogs.About) m_dialogs.About();
}

void TForm1::N3Click() { close(); }
