#include "registry/EnterpriseList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "registry/AtomicFile.h"
#include "registry/IoError.h"

namespace {

// Records read or written per system call.
constexpr std::size_t kRecordsPerBlock = 256;

// Closes a handle on every path out of a load; a failed close is reported by Finish.
class OpenFile final {
 public:
  OpenFile(FileSystem& fs, FileSystem::Handle handle) : m_fs(fs), m_handle(handle) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (m_handle != FileSystem::kNoHandle) m_fs.Close(m_handle);
  }
  FileSystem::Handle Get() const { return m_handle; }
  int Finish() {
    const FileSystem::Handle handle = std::exchange(m_handle, FileSystem::kNoHandle);
    return m_fs.Close(handle);
  }

 private:
  FileSystem& m_fs;
  FileSystem::Handle m_handle;
};

}  // namespace

EnterpriseList::EnterpriseList(std::filesystem::path dataFile, FileSystem& fs)
    : m_dataFile(std::move(dataFile)), m_fs(fs) {}

void EnterpriseList::LoadAll() {
  const std::string name = m_dataFile.string();
  try {
    FileSystem::Handle handle = FileSystem::kNoHandle;
    if (const int error = m_fs.Open(m_dataFile, FileSystem::OpenMode::ReadWrite, handle, 0)) {
      ThrowOsError(error, name);
    }
    OpenFile file(m_fs, handle);
    FileSystem::Status status;
    if (const int error = m_fs.GetStatus(file.Get(), status)) ThrowOsError(error, name);
    // A folder, device or pipe named like the data file holds no register.
    if (!status.Regular) throw IoError(kIoAccessDenied, name);

    const std::uint64_t total = status.Size / kEnterpriseRecordSize;
    // Room for the whole file at once, but no more than a sane register: a sparse file that
    // claims terabytes fails on reading, not on an allocation up front.
    constexpr std::uint64_t kMostReservedAtOnce = 1'000'000;
    // And room for the additions of a session beyond it, so that the first addition does not
    // move the whole register to new memory: room that is never used costs address space only.
    constexpr std::size_t kRoomForAdditions = 1024;
    m_enterprises.reserve(m_enterprises.size() +
                          static_cast<std::size_t>(std::min(total, kMostReservedAtOnce)) +
                          kRoomForAdditions);
    // A small register needs no whole block.
    auto buffer = std::make_unique<EnterpriseRecord[]>(
        static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerBlock, total)));
    std::uint64_t loaded = 0;
    while (loaded < total) {
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerBlock, total - loaded));
      const std::size_t wantedBytes = wanted * kEnterpriseRecordSize;
      auto* bytes = reinterpret_cast<unsigned char*>(buffer.get());
      std::size_t filled = 0;
      int error = 0;
      while (filled < wantedBytes) {
        std::size_t done = 0;
        error = m_fs.Read(file.Get(), bytes + filled, wantedBytes - filled, done);
        if (error || done == 0) break;
        filled += done;
      }
      // Every record read in full joins the list, even when the read then failed.
      const std::size_t whole = filled / kEnterpriseRecordSize;
      for (std::size_t i = 0; i < whole; ++i) {
        m_enterprises.emplace_back(buffer[i]);
        if (m_rowSink) m_rowSink(buffer[i]);
      }
      loaded += whole;
      if (m_workTicker) m_workTicker();
      if (error) ThrowOsError(error, name);
      if (whole < wanted) throw IoError(kIoReadBeyondEnd, name);  // the file shrank under us
    }
    if (const int error = file.Finish()) ThrowOsError(error, name);
  } catch (const IoError& error) {
    if (error.Code() != kIoFileNotFound) m_keepBackupOnSave = true;
    throw;
  } catch (...) {
    // Out of memory, or any other stop part of the way: the records not read must survive.
    m_keepBackupOnSave = true;
    throw;
  }
}

void EnterpriseList::SaveAll() {
  AtomicFile file(m_fs, m_dataFile, m_dataFile.string());
  auto buffer =
      std::make_unique<EnterpriseRecord[]>(std::min(kRecordsPerBlock, m_enterprises.size()));
  std::size_t index = 0;
  while (index < m_enterprises.size()) {
    const std::size_t count = std::min(kRecordsPerBlock, m_enterprises.size() - index);
    for (std::size_t i = 0; i < count; ++i) m_enterprises.WriteRecord(index + i, buffer[i]);
    file.Write(buffer.get(), count * kEnterpriseRecordSize);
    index += count;
    if (m_workTicker) m_workTicker();
  }
  file.Commit(m_keepBackupOnSave);
  m_keepBackupOnSave = false;
}

void EnterpriseList::AddEnterprise(EnterpriseRecord record) {
  m_enterprises.emplace_back(record);
  try {
    SaveAll();
  } catch (...) {
    m_enterprises.pop_back();
    throw;
  }
  if (m_rowSink) m_rowSink(record);
}

void EnterpriseList::RemoveEnterprise(std::size_t index) { m_enterprises.erase(index); }

Enterprise EnterpriseList::At(std::size_t index) const {
  if (index >= m_enterprises.size()) throw std::out_of_range("No enterprise at this index");
  return m_enterprises.Decode(index);
}

SummaryRow EnterpriseList::Summary(std::size_t index) const {
  if (index >= m_enterprises.size()) return {};
  return m_enterprises.Summary(index);
}
