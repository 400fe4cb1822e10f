#include "registry/EnterpriseList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "domain/RecordFields.h"
#include "registry/IoError.h"

namespace {

// Records read or written per system call.
constexpr std::size_t kRecordsPerBlock = 256;

void Tell(const std::function<void(std::size_t)>& event, std::size_t index) {
  if (event) event(index);
}

}  // namespace

EnterpriseList::EnterpriseList(std::filesystem::path dataFile, FileSystem& fs)
    : m_dataFile(std::move(dataFile)), m_fs(fs), m_file(fs, m_dataFile) {}

void EnterpriseList::LoadAll() {
  const std::string name = m_dataFile.string();
  // However the load ends, a copy that only reads keeps no handle on the file.
  struct LoadEnd {
    RegisterFile& file;
    ~LoadEnd() { file.LetGoWhenReadOnly(); }
  } loadEnd{m_file};
  std::optional<FileSystem::Status> opened;
  const auto stoppedPartOfTheWay = [&] {
    if (!opened) return false;
    // An I/O error, memory running out, or the file shrinking part of the way: the records not
    // read must survive. Nothing writes the register from this list any more; an addition may
    // still go after every record of the file, as long as it is as it was opened.
    m_partlyLoaded = true;
    m_file.NoteLoaded(*opened, opened->Size % kEnterpriseRecordSize == 0);
    return true;
  };
  try {
    const RegisterFile::Opened open = m_file.Open();
    AddNotice(open.Notice);
    opened = open.Status;
    const FileSystem::Status& status = open.Status;
    const FileSystem::Handle handle = m_file.Handle();

    const std::uint64_t total = status.Size / kEnterpriseRecordSize;
    // Room for the whole file at once, but no more than a sane register: a sparse file that
    // claims terabytes fails on reading, not on an allocation up front.
    constexpr std::uint64_t kMostReservedAtOnce = 1'000'000;
    // And room for the additions of a session beyond it, a quarter more, so that no addition
    // of a session moves the whole register to new memory (60 ms at a million enterprises): room
    // that is never used costs address space only.
    const auto reserved = static_cast<std::size_t>(std::min(total, kMostReservedAtOnce));
    m_enterprises.reserve(m_enterprises.size() + reserved +
                          std::max<std::size_t>(1024, reserved / 4));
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
        error = m_fs.Read(handle, bytes + filled, wantedBytes - filled, done);
        if (error || done == 0) break;
        filled += done;
      }
      // Every record read in full joins the list, even when the read then failed.
      const std::size_t whole = filled / kEnterpriseRecordSize;
      for (std::size_t i = 0; i < whole; ++i) Append(buffer[i]);
      loaded += whole;
      if (m_workTicker) {
        m_workTicker(static_cast<std::size_t>(loaded), static_cast<std::size_t>(total));
      }
      if (error) ThrowOsError(error, name);
      if (whole < wanted) throw IoError(kIoReadBeyondEnd, name);  // the file shrank under us
    }
    // Additions may be appended while the file stays exactly as read: no fragment after the
    // records, no change since.
    m_file.NoteLoaded(status, status.Size == total * kEnterpriseRecordSize);
  } catch (const IoError& error) {
    if (!stoppedPartOfTheWay() && error.Code() != kIoFileNotFound) m_keepBackupOnSave = true;
    throw;
  } catch (...) {
    if (!stoppedPartOfTheWay()) m_keepBackupOnSave = true;
    throw;
  }
}

void EnterpriseList::SaveAll() { SaveWith(nullptr); }

void EnterpriseList::RefuseWhenPartlyLoaded() const {
  if (m_partlyLoaded) throw RegisterReadOnly(kRegisterPartlyLoadedMessage);
}

void EnterpriseList::SaveWith(const EnterpriseRecord* trailing) {
  RefuseWhenPartlyLoaded();
  AddNotice(m_file.TakeLock());
  const std::size_t listed = m_enterprises.size();
  const std::size_t total = listed + (trailing ? 1 : 0);
  const RegisterFile::Rewritten rewritten = m_file.Rewrite(
      [&](const RegisterFile::Sink& write) {
        auto buffer = std::make_unique<EnterpriseRecord[]>(std::min(kRecordsPerBlock, total));
        std::size_t index = 0;
        while (index < total) {
          const std::size_t count = std::min(kRecordsPerBlock, total - index);
          for (std::size_t i = 0; i < count; ++i) {
            if (index + i < listed) {
              m_enterprises.WriteRecord(index + i, buffer[i]);
            } else {
              buffer[i] = *trailing;
            }
          }
          write(buffer.get(), count * kEnterpriseRecordSize);
          index += count;
          if (m_workTicker) m_workTicker(index, m_enterprises.size());
        }
      },
      m_keepBackupOnSave);
  m_keepBackupOnSave = false;
  if (rewritten.UnseenKeptAs) {
    std::string notice = kUnseenFileKeptMessage;
    notice.replace(notice.find("%1"), 2, rewritten.UnseenKeptAs->string());
    AddNotice(std::move(notice));
  }
}

void EnterpriseList::AddNotice(std::string notice) {
  if (notice.empty()) return;
  if (!m_notice.empty()) m_notice += ' ';
  m_notice += notice;
}

void EnterpriseList::AddEnterprise(EnterpriseRecord record) {
  AddNotice(m_file.TakeLock());
  // The room comes first: once the file holds the enterprise, joining the list cannot fail.
  m_enterprises.MakeRoomFor(record);
  const EnterpriseRecord stored = StoredRecord(record);
  if (m_keepBackupOnSave || !m_file.TryAppend(&stored, sizeof stored)) SaveWith(&stored);
  Append(record);
}

void EnterpriseList::RemoveEnterprise(std::size_t index) {
  RefuseWhenPartlyLoaded();
  AddNotice(m_file.TakeLock());
  Tell(m_listener.AboutToRemove, index);
  m_enterprises.erase(index);
  Tell(m_listener.Removed, index);
}

void EnterpriseList::Append(const EnterpriseRecord& record) {
  const std::size_t index = m_enterprises.size();
  Tell(m_listener.AboutToAdd, index);
  m_enterprises.emplace_back(record);
  Tell(m_listener.Added, index);
}

void EnterpriseList::KeepFirst(std::size_t count) noexcept {
  if (count >= m_enterprises.size()) return;
  while (m_enterprises.size() > count) m_enterprises.pop_back();
  m_partlyLoaded = true;
}

Enterprise EnterpriseList::At(std::size_t index) const {
  if (index >= m_enterprises.size()) throw std::out_of_range("No enterprise at this index");
  return m_enterprises.Decode(index);
}

SummaryRow EnterpriseList::Summary(std::size_t index) const {
  if (index >= m_enterprises.size()) return {};
  return m_enterprises.Summary(index);
}
