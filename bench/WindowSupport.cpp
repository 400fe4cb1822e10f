#include "bench/WindowSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "ui/MessageBoxes.h"

namespace bench {
PaintWatcher::PaintWatcher(QWidget& target) : m_target(target) { target.installEventFilter(this); }

PaintWatcher::~PaintWatcher() { m_target.removeEventFilter(this); }

bool PaintWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_target && event->type() == QEvent::Paint) m_seen = true;
  return false;
}

bool ShowUntilPainted(QWidget& window, QWidget& target, std::chrono::milliseconds timeout) {
  PaintWatcher watcher(target);
  const Clock::time_point deadline = Clock::now() + timeout;
  window.show();
  // The paint event is seen before it is handled; the painting is done once the event loop
  // returns from the call that delivered it.
  while (!watcher.Seen()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

int ClosingClockFileSystem::Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
                                 unsigned permissions) {
  return m_system.Open(path, mode, handle, permissions);
}
int ClosingClockFileSystem::Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) {
  const int error = m_system.Read(handle, buffer, size, done);
  // The register keeps its file open for the whole run: its last read ends a load.
  m_lastClose = Clock::now();
  return error;
}
int ClosingClockFileSystem::Write(Handle handle, const void* buffer, std::size_t size,
                                  std::size_t& done) {
  return m_system.Write(handle, buffer, size, done);
}
int ClosingClockFileSystem::Sync(Handle handle) { return m_system.Sync(handle); }
int ClosingClockFileSystem::Close(Handle handle) {
  const int error = m_system.Close(handle);
  m_lastClose = Clock::now();
  return error;
}
int ClosingClockFileSystem::GetStatus(Handle handle, Status& status) {
  return m_system.GetStatus(handle, status);
}
int ClosingClockFileSystem::SetPermissions(Handle handle, unsigned permissions) {
  return m_system.SetPermissions(handle, permissions);
}
int ClosingClockFileSystem::Rename(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  return m_system.Rename(from, to);
}
int ClosingClockFileSystem::Remove(const std::filesystem::path& path) {
  return m_system.Remove(path);
}
int ClosingClockFileSystem::Link(const std::filesystem::path& existing,
                                 const std::filesystem::path& newPath) {
  return m_system.Link(existing, newPath);
}
int ClosingClockFileSystem::SyncFolder(const std::filesystem::path& folder) {
  return m_system.SyncFolder(folder);
}
int ClosingClockFileSystem::ResolveLinks(const std::filesystem::path& path,
                                         std::filesystem::path& target) {
  return m_system.ResolveLinks(path, target);
}
int ClosingClockFileSystem::GetPathStatus(const std::filesystem::path& path, Status& status) {
  return m_system.GetPathStatus(path, status);
}
int ClosingClockFileSystem::SetPosition(Handle handle, std::uint64_t offset) {
  return m_system.SetPosition(handle, offset);
}
int ClosingClockFileSystem::Truncate(Handle handle, std::uint64_t size) {
  return m_system.Truncate(handle, size);
}
int ClosingClockFileSystem::SyncData(Handle handle) { return m_system.SyncData(handle); }
int ClosingClockFileSystem::CopyAttributes(Handle from, Handle to) {
  return m_system.CopyAttributes(from, to);
}
int ClosingClockFileSystem::LockExclusive(Handle handle) { return m_system.LockExclusive(handle); }
int ClosingClockFileSystem::ListFolder(const std::filesystem::path& folder,
                                       std::vector<std::string>& names) {
  return m_system.ListFolder(folder, names);
}
int ClosingClockFileSystem::CreateFolder(const std::filesystem::path& folder) {
  return m_system.CreateFolder(folder);
}

MessageBoxRecorder::MessageBoxRecorder() {
  SetMessageBoxHook([this](QMessageBox& box) {
    m_texts.append(box.text());
    return QMessageBox::Ok;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHook({}); }

}  // namespace bench
