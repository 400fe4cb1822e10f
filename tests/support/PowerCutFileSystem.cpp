/*
 * Rebuilds a folder as a cut would leave it, from the files found at Start and the steps recorded
 * since. Replay picks one way for the whole cut, lets NamesAfter decide which names exist, and
 * then has FileAfter build the bytes of each named file, with VersionsKept choosing what each
 * sector keeps. The recording is only read, so it can be replayed at many points. Random choices
 * come from the caller's one generator, so the same seed gives the same result only while the
 * order of the draws stays the same.
 */
#include "support/PowerCutFileSystem.h"

#include <sstream>

namespace {

// How the unflushed steps of one cut land: all lost, all kept, each write whole or not at all
// (in any order), or each sector of each write on its own (torn).
enum Way { kAllLost, kAllKept, kWholeWrites, kSectors, kWays };

// A null generator means a kill and keeps everything. The last two ways use up one random number a
// call, so an added or dropped call shifts every later choice.
bool Kept(std::mt19937* random, int way) {
  if (!random || way == kAllKept) return true;
  if (way == kAllLost) return false;
  return (*random)() % 2 == 0;
}

// Joins several lambdas into one callable, from which std::visit picks by the type the step holds.
// A lambda that names the type wins over one taking const auto&.
template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::string PowerCutFileSystem::Describe() const {
  std::ostringstream out;
  for (std::size_t i = 0; i < m_steps.size(); ++i) {
    out << i << ": ";
    std::visit(Overloaded{
                   [&](const WriteStep& s) {
                     out << "write " << s.File << " at " << s.At << " " << s.Data.size();
                   },
                   [&](const Cut& s) { out << "cut " << s.File << " to " << s.Size; },
                   [&](const Flush& s) { out << "flush " << s.File; },
                   [&](const Create& s) { out << "create " << s.Name << " " << s.File; },
                   [&](const Link_& s) { out << "link " << s.From << " " << s.To; },
                   [&](const Rename_& s) { out << "rename " << s.From << " " << s.To; },
                   [&](const Remove_& s) { out << "remove " << s.Name; },
                   [&](const FolderFlush&) { out << "flush the folder"; },
               },
               m_steps[i]);
    out << "\n";
  }
  return out.str();
}

// The name is looked up as it was at Start and the file is then followed by its number, so later
// renames do not matter. A name that first appeared afterwards answers false.
bool PowerCutFileSystem::WroteBelow(const std::string& name, std::uint64_t offset) const {
  const auto named = m_names.find(name);
  if (named == m_names.end()) return false;
  return std::any_of(m_steps.begin(), m_steps.end(), [&](const Step& step) {
    const auto* write = std::get_if<WriteStep>(&step);
    return write && write->File == named->second && write->At < offset;
  });
}

std::map<std::uint64_t, std::size_t> PowerCutFileSystem::VersionsKept(
    Inode file, std::size_t flushed, std::size_t steps, std::mt19937* random, int way) const {
  // How many unflushed writes each sector has, and how many of them it keeps (its version).
  std::map<std::uint64_t, std::size_t> writes;
  for (std::size_t i = flushed; i < steps; ++i) {
    if (const auto* write = std::get_if<WriteStep>(&m_steps[i]); write && write->File == file) {
      const std::uint64_t end = write->At + write->Data.size();
      // A write of 600 bytes at 500 ends at 1100 and so counts for sectors 0, 1 and 2.
      for (std::uint64_t sector = write->At / kSector; sector * kSector < end; ++sector) {
        ++writes[sector];
      }
    }
  }
  std::map<std::uint64_t, std::size_t> chosen;
  for (const auto& [sector, count] : writes) {
    // A sector with two writes draws 0, 1 or 2: neither write, the first alone, or both in order.
    chosen[sector] = random && way == kSectors ? (*random)() % (count + 1) : count;
  }
  return chosen;
}

Bytes PowerCutFileSystem::FileAfter(Inode file, std::size_t steps, std::mt19937* random,
                                    int way) const {
  const auto known = m_files.find(file);
  // A file created since Start has no snapshot and begins empty.
  Bytes bytes = known == m_files.end() ? Bytes{} : known->second.Data;
  std::size_t flushed = 0;
  for (std::size_t i = 0; i < steps; ++i) {
    if (const auto* flush = std::get_if<Flush>(&m_steps[i]); flush && flush->File == file) {
      // Ends as the index of the first step after the file's last flush, or 0 if it had none.
      flushed = i + 1;
    }
  }
  // Both bounds are offsets in the file and must lie within the write. A gap before the write is
  // filled with zeros.
  const auto apply = [&bytes](const WriteStep& write, std::uint64_t from, std::uint64_t to) {
    if (bytes.size() < to) bytes.resize(to);
    std::copy(write.Data.begin() + static_cast<std::ptrdiff_t>(from - write.At),
              write.Data.begin() + static_cast<std::ptrdiff_t>(to - write.At),
              bytes.begin() + static_cast<std::ptrdiff_t>(from));
  };
  std::map<std::uint64_t, std::size_t> chosen = VersionsKept(file, flushed, steps, random, way);
  std::map<std::uint64_t, std::size_t> versions;
  // The sizes it had since its last flush.
  std::vector<std::uint64_t> sizes;
  for (std::size_t i = 0; i < steps; ++i) {
    // The first size is the flushed one. When the file's flush is the last step of all, this is
    // never reached and the list stays empty.
    if (i == flushed) sizes.push_back(bytes.size());
    if (const auto* write = std::get_if<WriteStep>(&m_steps[i]); write && write->File == file) {
      const std::uint64_t end = write->At + write->Data.size();
      if (i < flushed) {
        apply(*write, write->At, end);
        continue;
      }
      const bool whole = Kept(random, way);
      // Goes piece by piece to the next sector boundary: 600 bytes at 500 become 500 to 512, 512
      // to 1024 and 1024 to 1100.
      for (std::uint64_t at = write->At; at < end; at = (at / kSector + 1) * kSector) {
        const std::uint64_t sector = at / kSector;
        // Lost writes are counted too, so a sector keeps exactly its first chosen writes, applied
        // in order.
        const bool kept = way == kSectors ? ++versions[sector] <= chosen[sector] : whole;
        if (kept) apply(*write, at, std::min(end, (sector + 1) * kSector));
      }
      // The size is noted even when the data is lost, so a file can come out longer than what was
      // kept of it.
      sizes.push_back(std::max<std::uint64_t>(sizes.back(), end));
    } else if (const auto* cut = std::get_if<Cut>(&m_steps[i]); cut && cut->File == file) {
      if (i < flushed) {
        bytes.resize(cut->Size);
      } else {
        sizes.push_back(cut->Size);
      }
    }
  }
  if (sizes.empty()) return bytes;
  std::uint64_t size = sizes.back();
  if (random && way != kAllKept) {
    // With a flushed size of 100 and a write up to 600, the sizes are 100 and 600: all lost gives
    // 100, and the mixed ways give either one.
    size = way == kAllLost ? sizes.front() : sizes[(*random)() % sizes.size()];
  }
  bytes.resize(size);
  return bytes;
}

std::map<std::string, PowerCutFileSystem::Inode> PowerCutFileSystem::NamesAfter(
    std::size_t steps, std::mt19937* random, int way, std::map<Inode, unsigned>& modes) const {
  std::map<std::string, Inode> names = m_names;
  for (const auto& [inode, file] : m_files) modes[inode] = file.Mode;
  std::size_t flushed = 0;
  for (std::size_t i = 0; i < steps; ++i) {
    if (std::holds_alternative<FolderFlush>(m_steps[i])) flushed = i + 1;
  }
  for (std::size_t i = 0; i < steps; ++i) {
    const Step& step = m_steps[i];
    if (const auto* create = std::get_if<Create>(&step)) modes[create->File] = create->Mode;
    // Steps that change no name are passed over before Kept is asked, so they use up no random
    // number here.
    if (std::holds_alternative<WriteStep>(step) || std::holds_alternative<Cut>(step) ||
        std::holds_alternative<Flush>(step) || std::holds_alternative<FolderFlush>(step)) {
      continue;
    }
    if (i >= flushed && !Kept(random, way)) continue;
    std::visit(Overloaded{
                   [&](const Create& s) { names[s.Name] = s.File; },
                   [&](const Link_& s) {
                     // The source may be missing because the change that made it was lost. A link
                     // also needs a free target, as it never replaces a name.
                     if (names.contains(s.From) && !names.contains(s.To)) {
                       names[s.To] = names[s.From];
                     }
                   },
                   [&](const Rename_& s) {
                     // If creating the new version was lost, its rename does nothing and the
                     // target keeps its old file.
                     if (!names.contains(s.From)) return;
                     names[s.To] = names[s.From];
                     names.erase(s.From);
                   },
                   [&](const Remove_& s) { names.erase(s.Name); },
                   [](const auto&) {},
               },
               step);
  }
  return names;
}

void PowerCutFileSystem::Replay(std::size_t steps, std::mt19937* random,
                                const std::filesystem::path& into) const {
  // kWays stands last in the enum and so counts the ways before it; the remainder picks one of
  // those four.
  const int way = random ? static_cast<int>((*random)() % kWays) : kAllKept;
  std::map<Inode, unsigned> modes;
  const std::map<std::string, Inode> names = NamesAfter(steps, random, way, modes);
  std::map<Inode, std::filesystem::path> made;
  for (const auto& [name, inode] : names) {
    const std::filesystem::path path = into / name;
    // Further names of a file become hard links to the first. Building its bytes again would draw
    // new random numbers and could give two names of one file different contents.
    if (const auto first = made.find(inode); first != made.end()) {
      std::filesystem::create_hard_link(first->second, path);
      continue;
    }
    WriteBytes(path, FileAfter(inode, steps, random, way));
    // Set after the bytes are written, since a mode without write permission could keep the file
    // from being opened for writing.
    std::filesystem::permissions(path, std::filesystem::perms(modes[inode]));
    made[inode] = path;
  }
}
