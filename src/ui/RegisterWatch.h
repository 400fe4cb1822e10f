#pragma once
// When the open register is looked at while other copies of the program change its file. A
// watcher reports changes to the file and its folder where the system gives one, and a look
// about every second covers network folders, which send no notice. The folder is watched by its
// absolute path, so that a register created where none was is seen as soon as it appears, and
// the file is watched too once it is there.
//
// Looking is left out while a change or a load of the register is under way (their progress
// window lets events through, the timer's among them); the look left out is made as soon as the
// last hold goes.

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>

class QFileSystemWatcher;
class QTimer;

class RegisterWatch final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RegisterWatch)

 public:
  static constexpr std::chrono::milliseconds kLookInterval{1000};

  // `look` is called whenever it is time to look at the data file (resolved against the working
  // folder when it is relative).
  RegisterWatch(const std::filesystem::path& dataFile, std::function<void()> look,
                QObject* parent = nullptr);
  ~RegisterWatch() override;

  // Starts watching the file and its folder and looking at the file.
  void Start();

  // While a hold lives, nothing is looked at. Holds nest.
  class Hold final {
   public:
    explicit Hold(RegisterWatch& watch) noexcept;
    Hold(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    RegisterWatch* m_watch;
  };
  [[nodiscard]] Hold HoldStill() noexcept { return Hold(*this); }

  // A look shortly, once a burst of notices has passed (another copy's change under way ends
  // with no notice of its own).
  void LookSoon();

  // The timer of the one-second look.
  QTimer& EverySecond() const noexcept { return *m_everySecond; }

 private:
  void Tick();
  // Renews the watch on the file and its folder.
  void Watch();

  QString m_filePath;
  QString m_folderPath;
  std::function<void()> m_look;
  QFileSystemWatcher* m_watcher = nullptr;
  QTimer* m_everySecond = nullptr;
  // A notice from the watcher starts a look shortly after, once a burst of them has passed.
  QTimer* m_soon = nullptr;
  int m_holds = 0;
  bool m_started = false;
  // A look left out while held is made as soon as the last hold goes.
  bool m_lookPending = false;
};
