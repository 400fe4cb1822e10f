#include "ui/RegisterWatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <system_error>
#include <utility>

namespace {

// Notices come in bursts (a record written, then its time of change): one look after the burst.
constexpr std::chrono::milliseconds kAfterNotice{20};

QString PathText(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}

}  // namespace

RegisterWatch::Hold::Hold(RegisterWatch& watch) noexcept : m_watch(&watch) { ++watch.m_holds; }

RegisterWatch::Hold::Hold(Hold&& other) noexcept : m_watch(std::exchange(other.m_watch, nullptr)) {}

RegisterWatch::Hold::~Hold() {
  if (m_watch == nullptr) return;
  if (--m_watch->m_holds == 0 && m_watch->m_lookPending) m_watch->LookSoon();
}

RegisterWatch::RegisterWatch(const std::filesystem::path& dataFile, std::function<void()> look,
                             QObject* parent)
    : QObject(parent),
      m_look(std::move(look)),
      m_watcher(new QFileSystemWatcher(this)),
      m_everySecond(new QTimer(this)),
      m_soon(new QTimer(this)) {
  // A relative name (the register beside the program) has an empty folder, which cannot be
  // watched: the folder is the working one.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(dataFile, error);
  if (error) absolute = dataFile;
  m_filePath = PathText(absolute);
  m_folderPath = PathText(absolute.parent_path());
  m_everySecond->setInterval(kLookInterval);
  m_soon->setSingleShot(true);
  m_soon->setInterval(kAfterNotice);
  connect(m_everySecond, &QTimer::timeout, this, &RegisterWatch::Tick);
  connect(m_soon, &QTimer::timeout, this, &RegisterWatch::Tick);
  connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &RegisterWatch::LookSoon);
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &RegisterWatch::LookSoon);
}

RegisterWatch::~RegisterWatch() = default;

void RegisterWatch::Start() {
  m_started = true;
  Watch();
  m_everySecond->start();
}

void RegisterWatch::Watch() {
  // A file renamed over the data file (how another copy puts a new version in place) ends the
  // watch on the old one, and a file that did not exist had none: the watch is renewed on every
  // look. The folder's watch sees files come and go, the data file among them. Nothing is added
  // that is not there: the watcher would complain of it at every look.
  if (!m_watcher->files().contains(m_filePath) && QFileInfo::exists(m_filePath)) {
    m_watcher->addPath(m_filePath);
  }
  if (!m_folderPath.isEmpty() && !m_watcher->directories().contains(m_folderPath) &&
      QFileInfo(m_folderPath).isDir()) {
    m_watcher->addPath(m_folderPath);
  }
}

void RegisterWatch::LookSoon() {
  if (m_started) m_soon->start();
}

void RegisterWatch::Tick() {
  if (!m_started) return;
  if (m_holds > 0) {
    m_lookPending = true;
    return;
  }
  m_lookPending = false;
  Watch();
  if (m_look) m_look();
}
