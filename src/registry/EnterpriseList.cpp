#include "registry/EnterpriseList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "domain/RecordFields.h"
#include "registry/FileHandles.h"
#include "registry/IoError.h"

EnterpriseList::EnterpriseList(std::filesystem::path dataFile, FileSystem& fs)
    : m_dataFile(std::move(dataFile)), m_file(fs, m_dataFile) {}

EnterpriseList::ListenerId EnterpriseList::AddListener(Listener listener) {
  const ListenerId id = m_nextListener++;
  m_listeners.emplace_back(id, std::move(listener));
  return id;
}

void EnterpriseList::RemoveListener(ListenerId id) noexcept {
  std::erase_if(m_listeners, [id](const auto& listener) { return listener.first == id; });
}

void EnterpriseList::SetListener(Listener listener) {
  m_listeners.clear();
  AddListener(std::move(listener));
}

template <typename... Index>
void EnterpriseList::Tell(std::function<void(Index...)> Listener::*event, Index... index) const {
  // By position: a listener told may add or remove another.
  for (std::size_t i = 0; i < m_listeners.size(); ++i) {
    const auto& told = m_listeners[i].second.*event;
    if (told) told(index...);
  }
}

RegisterFile::Reader EnterpriseList::IncomingReader() {
  m_incoming.Restart = false;
  m_incoming.Expected = 0;
  m_incoming.Records.clear();
  RegisterFile::Reader reader;
  reader.Restart = [this](std::uint64_t records) {
    m_incoming.Restart = true;
    m_incoming.Expected = records;
    m_incoming.Records.clear();
    // Room for the whole file at once, but no more than a sane register: a sparse file that
    // claims terabytes fails on reading, not on an allocation up front. And room for the
    // additions of a session beyond it, a quarter more, so that no addition moves the whole
    // register to new memory (60 ms at a million enterprises): room that is never used costs
    // address space only.
    constexpr std::uint64_t kMostReservedAtOnce = 1'000'000;
    const auto reserved = static_cast<std::size_t>(std::min(records, kMostReservedAtOnce));
    m_incoming.Records.reserve(reserved + std::max<std::size_t>(1024, reserved / 4));
  };
  reader.Take = [this](const EnterpriseRecord* records, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) m_incoming.Records.emplace_back(records[i]);
    if (m_workTicker && m_incoming.Restart) {
      m_workTicker(m_incoming.Records.size(), static_cast<std::size_t>(m_incoming.Expected));
    }
  };
  return reader;
}

bool EnterpriseList::HoldsWhatWasRemoved(const RegisterFile::Read& read) const {
  // A list that keeps only its first enterprises (KeepFirst) cannot tell of the others.
  const CatchUpPlan& plan = read.Plan;
  const std::size_t held = m_enterprises.size();
  for (const CatchUpPlan::Removal& removal : plan.Removed) {
    if (removal.Place >= held ||
        DigestAt(static_cast<std::size_t>(removal.Place)) != removal.Digest) {
      return false;
    }
  }
  // Where each gap closed, the file has the record this list holds after it.
  if (read.Checked.size() != plan.Checks.size()) return false;
  for (std::size_t i = 0; i < plan.Checks.size(); ++i) {
    const std::uint64_t known = plan.Checks[i].Known;
    if (known >= held || !Holds(static_cast<std::size_t>(known), read.Checked[i])) return false;
  }
  return true;
}

RegisterFile::Read EnterpriseList::Believed(RegisterFile::Read read) {
  if (read.Outcome != RegisterFile::Caught::Updated || HoldsWhatWasRemoved(read)) return read;
  // The log says other records left than this list holds there: the file is read anew whole.
  AddNotice(read.Notice);
  return m_file.ReadAnew(IncomingReader());
}

void EnterpriseList::DropIncoming() {
  m_incoming.Records.clear();
  AddNotice(m_file.TakeUnsaidNotice());
}

void EnterpriseList::TakeIncoming(const RegisterFile::Read& read) {
  AddNotice(read.Notice);
  AddNotice(m_file.TakeUnsaidNotice());
  PackedEnterprises incoming = std::exchange(m_incoming.Records, PackedEnterprises());
  switch (read.Outcome) {
    case RegisterFile::Caught::Unchanged:
      break;
    case RegisterFile::Caught::Updated:
      for (const CatchUpPlan::Removal& removal : read.Plan.Removed) {
        const auto index = static_cast<std::size_t>(removal.Index);
        // The enterprise this copy is deleting, gone already, goes as the user asked here.
        const bool chosenHere = m_deleting && Pinned(*m_deleting) == index;
        RemoveAt(index, chosenHere ? Cause::ThisCopy : Cause::AnotherCopy);
      }
      [[fallthrough]];
    case RegisterFile::Caught::Appended: {
      EnterpriseRecord record;
      for (std::size_t i = 0; i < incoming.size(); ++i) {
        incoming.WriteRecord(i, record);
        Append(record);
      }
      break;
    }
    case RegisterFile::Caught::Reloaded:
    case RegisterFile::Caught::Removed:
      Tell(&Listener::AboutToReset);
      RememberPinned();
      std::swap(m_enterprises, incoming);
      RepinRemembered();
      m_keptFirst = false;
      Tell(&Listener::Reset);
      break;
  }
}

void EnterpriseList::LoadAll() {
  try {
    TakeIncoming(m_file.Load(IncomingReader()));
  } catch (...) {
    // The records read before the failure are shown. When it came part of the way through the
    // file, the records not read must survive: nothing writes the register from this list, and
    // only an addition to the file as it was opened is appended. Otherwise the file is read
    // anew at the next change.
    AddNotice(m_file.TakeUnsaidNotice());
    PackedEnterprises partial = std::exchange(m_incoming.Records, PackedEnterprises());
    if (partial.size() > 0) {
      Tell(&Listener::AboutToReset);
      RememberPinned();
      std::swap(m_enterprises, partial);
      RepinRemembered();
      Tell(&Listener::Reset);
    }
    throw;
  }
}

EnterpriseList::Followed EnterpriseList::Follow() {
  RegisterFile::Read read;
  try {
    read = Believed(m_file.Follow(IncomingReader()));
  } catch (...) {
    DropIncoming();
    throw;
  }
  TakeIncoming(read);
  return read.Outcome;
}

void EnterpriseList::SaveAll() {
  const RegisterFile::Change change = BeginChange();
  SaveWith(change, nullptr, Count());
}

void EnterpriseList::RefuseWhenPartlyLoaded() const {
  if (PartlyLoaded()) throw RegisterReadOnly(kRegisterPartlyLoadedMessage);
}

RegisterFile::Change EnterpriseList::BeginChange() {
  try {
    RegisterFile::Change change = m_file.BeginChange(IncomingReader());
    change.Found = Believed(std::move(change.Found));
    TakeIncoming(change.Found);
    return change;
  } catch (...) {
    DropIncoming();
    throw;
  }
}

void EnterpriseList::SaveWith(const RegisterFile::Change& change, const EnterpriseRecord* trailing,
                              std::size_t skipped, const RegisterFile::Edit& edit) {
  // Caught up first: a whole read of the file under the lock ends a partial load.
  RefuseWhenPartlyLoaded();
  const std::size_t listed = m_enterprises.size();
  const std::size_t kept = listed - (skipped < listed ? 1 : 0);
  const std::size_t total = kept + (trailing ? 1 : 0);
  const RegisterFile::Rewritten rewritten = m_file.Rewrite(
      change,
      [&](const RegisterFile::Sink& write) {
        auto buffer = std::make_unique<EnterpriseRecord[]>(std::min(kRecordsPerBlock, total));
        std::size_t done = 0;
        std::size_t from = 0;  // the next list entry to write
        while (done < total) {
          const std::size_t count = std::min(kRecordsPerBlock, total - done);
          for (std::size_t i = 0; i < count; ++i) {
            if (from == skipped) ++from;
            if (from < listed) {
              m_enterprises.WriteRecord(from++, buffer[i]);
            } else {
              buffer[i] = *trailing;
            }
          }
          write(buffer.get(), count * kEnterpriseRecordSize);
          done += count;
          if (m_workTicker) m_workTicker(done, total);
        }
      },
      edit);
  if (rewritten.UnseenKeptAs) {
    AddNotice(WithPath(kUnseenFileKeptMessage, *rewritten.UnseenKeptAs));
  }
}

void EnterpriseList::AddNotice(std::string notice) {
  // A notice repeated until it is shown is said once.
  if (notice.empty() || m_notice.find(notice) != std::string::npos) return;
  if (!m_notice.empty()) m_notice += ' ';
  m_notice += notice;
}

void EnterpriseList::AddEnterprise(EnterpriseRecord record) {
  {
    const RegisterFile::Change change = BeginChange();
    // The room comes first: once the file holds the enterprise, joining the list cannot fail.
    m_enterprises.MakeRoomFor(record);
    const EnterpriseRecord stored = StoredRecord(record);
    if (!m_file.TryAppend(change, &stored, 1)) SaveWith(change, &stored, Count());
  }
  // The listeners are told with the lock let go: other copies need not wait on them.
  Append(record);
}

bool EnterpriseList::DeleteEnterprise(const EnterpriseIdentity& which) {
  return DeleteFound([&] { return Find(which); });
}

bool EnterpriseList::DeleteEnterprise(PinId pin) {
  m_deleting = pin;
  try {
    const bool deleted = DeleteFound([&] { return Pinned(pin); });
    m_deleting.reset();
    return deleted;
  } catch (...) {
    m_deleting.reset();
    throw;
  }
}

bool EnterpriseList::DeleteFound(const std::function<std::optional<std::size_t>()>& where) {
  std::optional<std::size_t> index;
  {
    const RegisterFile::Change change = BeginChange();
    RefuseWhenPartlyLoaded();
    index = where();
    if (!index) return false;
    RegisterFile::Edit edit;
    edit.RemovedIndex = *index;
    edit.RemovedDigest = DigestAt(*index);
    // The records after it move down in the file; when the file is not the list record for
    // record (not as this copy knows it), it is written anew from the list.
    if (m_enterprises.size() != m_file.KnownRecords() ||
        !m_file.TryRemove(change, *index, edit.RemovedDigest)) {
      SaveWith(change, nullptr, *index, edit);
    }
  }
  // The listeners are told with the lock let go: other copies need not wait on them.
  RemoveAt(*index, Cause::ThisCopy);
  return true;
}

void EnterpriseList::RemoveAt(std::size_t index, Cause cause) {
  Tell(&Listener::AboutToRemove, index, cause);
  m_enterprises.erase(index);
  for (PinnedPlace& pin : m_pins) {
    if (!pin.Index || *pin.Index < index) continue;
    if (*pin.Index == index) {
      pin.Index.reset();
    } else {
      --*pin.Index;
    }
  }
  Tell(&Listener::Removed, index, cause);
}

EnterpriseList::PinId EnterpriseList::Pin(std::size_t index) {
  if (index >= m_enterprises.size()) throw std::out_of_range("No enterprise at this index");
  const PinId id = m_nextPin++;
  m_pins.push_back(PinnedPlace{id, index, {}});
  return id;
}

void EnterpriseList::Unpin(PinId pin) noexcept {
  std::erase_if(m_pins, [pin](const PinnedPlace& place) { return place.Id == pin; });
}

std::optional<std::size_t> EnterpriseList::Pinned(PinId pin) const noexcept {
  for (const PinnedPlace& place : m_pins) {
    if (place.Id == pin) return place.Index;
  }
  return std::nullopt;
}

void EnterpriseList::RememberPinned() {
  // Which of its twins each pinned enterprise is, counted in the list as it is now.
  for (PinnedPlace& pin : m_pins) {
    if (pin.Index) pin.Remembered = IdentityAt(*pin.Index);
  }
}

void EnterpriseList::RepinRemembered() {
  for (PinnedPlace& pin : m_pins) {
    if (pin.Index) pin.Index = Find(pin.Remembered);
  }
}

void EnterpriseList::Append(const EnterpriseRecord& record) {
  const std::size_t index = m_enterprises.size();
  Tell(&Listener::AboutToAdd, index);
  m_enterprises.emplace_back(record);
  Tell(&Listener::Added, index);
}

void EnterpriseList::KeepFirst(std::size_t count) noexcept {
  if (count >= m_enterprises.size()) return;
  while (m_enterprises.size() > count) m_enterprises.pop_back();
  for (PinnedPlace& pin : m_pins) {
    if (pin.Index && *pin.Index >= count) pin.Index.reset();
  }
  m_keptFirst = true;
}

Enterprise EnterpriseList::At(std::size_t index) const {
  if (index >= m_enterprises.size()) throw std::out_of_range("No enterprise at this index");
  return m_enterprises.Decode(index);
}

bool EnterpriseList::Holds(std::size_t index, const EnterpriseRecord& record) const noexcept {
  if (m_enterprises.PartnerCount(index) != record.PartnerCount.Get()) return false;
  for (const TextField field : kTextFields) {
    const ShortText& slot = record.*RecordSlot(field);
    const std::string_view text = m_enterprises.Text(index, field);
    if (text.size() != slot.Bytes[0] ||
        std::memcmp(text.data(), slot.Bytes.data() + 1, text.size()) != 0) {
      return false;
    }
  }
  return true;
}

std::uint64_t EnterpriseList::DigestAt(std::size_t index) const {
  EnterpriseRecord record;
  m_enterprises.WriteRecord(index, record);
  return RecordDigest(record);
}

EnterpriseList::EnterpriseIdentity EnterpriseList::IdentityAt(std::size_t index) const {
  if (index >= m_enterprises.size()) throw std::out_of_range("No enterprise at this index");
  EnterpriseIdentity identity;
  m_enterprises.WriteRecord(index, identity.Record);
  for (std::size_t i = 0; i < index; ++i) {
    if (Holds(i, identity.Record)) ++identity.Occurrence;
  }
  return identity;
}

std::optional<std::size_t> EnterpriseList::Find(const EnterpriseIdentity& which) const {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < m_enterprises.size(); ++i) {
    if (Holds(i, which.Record) && seen++ == which.Occurrence) return i;
  }
  return std::nullopt;
}

SummaryRow EnterpriseList::Summary(std::size_t index) const {
  if (index >= m_enterprises.size()) return {};
  return m_enterprises.Summary(index);
}
