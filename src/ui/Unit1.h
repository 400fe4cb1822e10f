#pragma once
// The main window: the table of all enterprises and the commands that act on it.

#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "domain/EnterpriseRecord.h"
#include "registry/EnterpriseList.h"
#include "registry/FileSystem.h"
#include "ui/ProgramWindows.h"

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
  // Creating the window writes the table's header and loads the register from the data file; a
  // failure is shown in the error box and the window opens all the same.
  TForm1(ProgramWindows& windows, const std::filesystem::path& dataFile,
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

  // The current row counted with the header row as row 0: row r shows enterprise r-1.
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
  // Runs a load or a change of the register under the busy cursor once it has taken a tenth of a
  // second, and with a progress window saying `text` once it has taken a second (or what it waits
  // for, while a change waits for another copy to finish its own). A save ends by
  // forcing the file to disk, which gives no sign of life: when the same kind of work took long
  // last time (`tookLong` on the way in), the cursor shows from the start. On the way out, also
  // after a failure, `tookLong` says whether it took long this time.
  void RunLongWork(bool& tookLong, const QString& text, const std::function<void()>& work);

  ProgramWindows& m_windows;
  EnterpriseList m_enterprises;
  SummaryTableModel* m_model = nullptr;
  RegisterFollower* m_follower = nullptr;
  int m_columnsForWidth = -1;
  bool m_longAdditions = false;
  bool m_longDeletions = false;
  // Why the register refuses changes, as last told; empty while it does not.
  std::string m_toldReadOnly;
};
