#pragma once
// The main window: the table of all enterprises and the commands that act on it.

#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "domain/Business.h"
#include "domain/EnterpriseRecord.h"
#include "registry/EnterpriseList.h"
#include "registry/FileSystem.h"
#include "ui/LongWork.h"

class QAction;
class QFrame;
class QMenu;
class QPushButton;
class QTableView;
class RegisterFollower;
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
    // The register is about to move the enterprises that the query results may show.
    std::function<void()> BeforeRowsMove;
  };

  // Creating the window writes the table's header and loads the register from the data file; a
  // failure is shown in the error box and the window opens all the same.
  TForm1(Dialogs dialogs, const std::filesystem::path& dataFile,
         FileSystem& fs = SystemFileSystem(), QWidget* parent = nullptr);
  ~TForm1() override;

  EnterpriseList& Enterprises() noexcept { return m_enterprises; }
  const EnterpriseList& Enterprises() const noexcept { return m_enterprises; }
  SummaryTableModel& TableModel() const noexcept { return *m_model; }
  // What keeps the table on the register while other copies change its file.
  RegisterFollower& Follower() const noexcept { return *m_follower; }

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
  // Tells the user that this copy cannot change the register, when it cannot; true then.
  bool RefuseWhenReadOnly();
  // Says why the register refuses changes, once for each reason, when it starts to.
  void TellReadOnly();
  // Tells the user what the register has to tell besides errors (a change undone at start-up,
  // a file kept as a backup before it was written over), when it has something.
  void ShowNotice();
  // Runs a load or a change of the register as long work (see LongWork), while the table does
  // not follow the file: the progress window lets events through, the follower's timer among
  // them, and the register is not looked at again from inside its own change.
  void RunLongWork(bool& tookLong, const QString& text, const std::function<void()>& work);

  Dialogs m_dialogs;
  EnterpriseList m_enterprises;
  LongWork m_longWork;
  SummaryTableModel* m_model = nullptr;
  RegisterFollower* m_follower = nullptr;
  int m_columnsForWidth = -1;
  bool m_longAdditions = false;
  bool m_longDeletions = false;
  // Why the register refuses changes, as last told; empty while it does not.
  std::string m_toldReadOnly;
  // The enterprise the open details dialog shows, until another copy deletes it.
  std::optional<EnterpriseList::EnterpriseIdentity> m_detailsShown;
};
