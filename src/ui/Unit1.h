#pragma once
// The main window: the table of all enterprises and the commands that act on it.

#include <QMainWindow>
#include <functional>
#include <optional>

#include "domain/Business.h"
#include "domain/EnterpriseRecord.h"
#include "registry/EnterpriseList.h"

class QAction;
class QFrame;
class QMenu;
class QPushButton;
class OpenRegister;
class QTableView;
class SummaryTableModel;

class TForm1 final : public QMainWindow {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm1)

 public:
  // What the main window asks of the program's other windows, which come after it. Each may be
  // empty (that window is not there): the command then does nothing.
  struct Dialogs {
    std::function<void()> Add;                           // opens the add dialog
    std::function<void(const Enterprise&)> FillDetails;  // fills the details dialog
    std::function<void()> Details;                       // opens it, filled
    // The enterprise the open details dialog shows was deleted in another copy.
    std::function<void()> DetailsGone;
    std::function<void()> Query;  // opens the query dialog
    std::function<void()> About;  // opens the About window
  };

  // Creating the window writes the table's header, shows the open register in the table and
  // loads it from the data file; a failure is shown in the error box and the window opens all the
  // same. The register outlives the window.
  TForm1(Dialogs dialogs, OpenRegister& openRegister, QWidget* parent = nullptr);
  ~TForm1() override;

  EnterpriseList& Enterprises() noexcept;
  const EnterpriseList& Enterprises() const noexcept;
  SummaryTableModel& TableModel() const noexcept { return *m_model; }

  // Writes the five captions into the header row.
  void ShowHeaders();
  // Adds an enterprise to the register, its file and the table, after whatever other copies
  // added meanwhile. With the empty row current, the new enterprise's row becomes current.
  void AddEnterprise(const EnterpriseRecord& record);

  // Fills the details dialog for the current row; false when the row shows no enterprise.
  bool FillDetails();

  // The current row counted with the header row as row 0: row r shows enterprise r-1. With
  // nothing current (another copy deleted the enterprise that was), the trailing empty row.
  int CurrentRow() const;
  void SetCurrentRow(int row);

  // Event handlers.
  void FormCreate();
  void FormResize();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void StringGrid1DblClick();
  void N2Click();
  void N3Click();

  QTableView* StringGrid1 = nullptr;
  QFrame* Panel1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QMenu* N1 = nullptr;
  QAction* N2 = nullptr;
  QAction* N3 = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void BuildControls();
  // Whether the current row shows an enterprise.
  bool EnterpriseSelected() const;

  Dialogs m_dialogs;
  OpenRegister& m_register;
  SummaryTableModel* m_model = nullptr;
  int m_columnsForWidth = -1;
  // Tells the details dialog when another copy deleted the enterprise it shows.
  void CheckDetailsShown();

  // The enterprise the open details dialog shows, pinned, until another copy deletes it.
  std::optional<EnterpriseList::PinId> m_detailsShown;
  EnterpriseList::ListenerId m_detailsListener = 0;
};
