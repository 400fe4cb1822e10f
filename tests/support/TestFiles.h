#pragma once
// The test toolkit's files and records: a scratch folder per test, whole-file reads and writes,
// data files made from records, and records built field by field. The sample records
// (SampleRecord, SampleRegister) come from the one maker of sample registers.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "domain/EnterpriseRecord.h"
#include "registry/EnterpriseList.h"
#include "samples/SampleRegisters.h"

using Bytes = std::vector<std::uint8_t>;

// A fresh folder, removed with everything in it when the object goes.
class ScratchFolder final {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();
  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
  // The names in the folder, sorted; the register's change log (`*.changes`) left out.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path m_path;
};

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
std::uintmax_t FileSize(const std::filesystem::path& path);

// The records back to back, as the data file holds them.
Bytes FileOf(const std::vector<EnterpriseRecord>& records);
// Writes the records back to back as a data file.
void WriteDataFile(const std::filesystem::path& path, const std::vector<EnterpriseRecord>& records);
// The record at an index of the data file; all zeros when the file is shorter.
EnterpriseRecord RecordInFile(const std::filesystem::path& path, std::size_t index);

// One text of a record: the field and what it holds.
struct FieldText {
  ShortText EnterpriseRecord::*Field;
  std::u16string Text;
};
// A record of all zeros with these texts, each stored by the ShortText rule, and this count. It is
// built here field by field, apart from the conversions under test.
EnterpriseRecord RecordOf(std::initializer_list<FieldText> texts, std::int32_t count = 0);

// A record with the given five table texts and a low competition; the others are empty.
EnterpriseRecord TableRecord(const std::u16string& name,
                             const std::u16string& owner = u"Иванов И. И.",
                             const std::u16string& ownership = u"Частная",
                             const std::u16string& product = u"Трубы",
                             const std::u16string& industry = u"МЕТАЛЛУРГИЯ");

// Sample records (SampleRecord) named by these ASCII names, one a name.
std::vector<EnterpriseRecord> NamedRecords(const std::vector<std::string>& names);
// The names of the list's enterprises, in list order.
std::vector<std::string> NamesOf(const EnterpriseList& list);
// The names of the enterprises a data file holds, in file order, as read by a list of its own.
std::vector<std::string> NamesInFile(const std::filesystem::path& path);

// A listener that hears only the enterprises that joined the list, each once it is in.
EnterpriseList::Listener OnEachAddition(std::function<void(std::size_t index)> added);
