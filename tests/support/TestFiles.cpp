/*
 * Gives tests a private folder on disk and moves enterprise records between memory and raw data
 * files. Records become one block of bytes in FileOf, which WriteDataFile hands to WriteBytes;
 * RecordInFile goes the other way, cutting one record out of what ReadBytes returns. These helpers
 * copy bytes without going through EnterpriseList, so they can check what it wrote, while
 * NamesInFile reads through a list. File errors surface as exceptions, except in the folder's
 * destructor.
 */
#include "support/TestFiles.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "registry/SiblingNames.h"

ScratchFolder::ScratchFolder() {
  // Random names until one is free: creating a folder that exists fails, so two tests running at
  // once never share one.
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        base / ("reestron-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    // False means a folder of this name already exists, so the loop tries another; other failures,
    // such as a missing base folder, throw at once.
    if (std::filesystem::create_directory(candidate)) {
      m_path = candidate;
      return;
    }
  }
  throw std::runtime_error("no free name for a scratch folder in " + base.string());
}

ScratchFolder::~ScratchFolder() {
  // The overload taking an error code keeps a failed removal from throwing out of the destructor,
  // which would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> ScratchFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
    std::string name = entry.path().filename().string();
    // The change log every change keeps beside the register is no leftover of a save.
    if (name.ends_with(EndingOf(Sibling::ChangeLog))) continue;
    names.push_back(std::move(name));
  }
  // Directory iteration has no specified order, so sorting lets tests compare against a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::uintmax_t FileSize(const std::filesystem::path& path) {
  return std::filesystem::file_size(path);
}

Bytes FileOf(const std::vector<EnterpriseRecord>& records) {
  Bytes bytes(records.size() * kEnterpriseRecordSize);
  // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
  // The copy relies on kEnterpriseRecordSize matching the record's size in memory.
  if (!records.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
  return bytes;
}

void WriteDataFile(const std::filesystem::path& path,
                   const std::vector<EnterpriseRecord>& records) {
  WriteBytes(path, FileOf(records));
}

EnterpriseRecord RecordInFile(const std::filesystem::path& path, std::size_t index) {
  const Bytes bytes = ReadBytes(path);
  EnterpriseRecord record{};
  // The whole record must be present: in a file of two and a half records index 1 is copied, while
  // index 2 needs three full sizes and stays zero.
  if (bytes.size() >= (index + 1) * kEnterpriseRecordSize) {
    std::memcpy(&record, bytes.data() + index * kEnterpriseRecordSize, kEnterpriseRecordSize);
  }
  return record;
}

EnterpriseRecord RecordOf(std::initializer_list<FieldText> texts, std::int32_t count) {
  EnterpriseRecord record{};
  // If a field is listed twice, the later text wins.
  for (const FieldText& text : texts) record.*text.Field = ToShortText(text.Text);
  record.PartnerCount.Set(count);
  return record;
}

EnterpriseRecord TableRecord(const std::u16string& name, const std::u16string& owner,
                             const std::u16string& ownership, const std::u16string& product,
                             const std::u16string& industry) {
  return RecordOf({{&EnterpriseRecord::Name, name},
                   {&EnterpriseRecord::OwnerFullName, owner},
                   {&EnterpriseRecord::Ownership, ownership},
                   {&EnterpriseRecord::ProductName, product},
                   {&EnterpriseRecord::Industry, industry},
                   {&EnterpriseRecord::Competition, u"Низкая"}});
}

std::vector<EnterpriseRecord> NamedRecords(const std::vector<std::string>& names) {
  std::vector<EnterpriseRecord> records;
  for (const auto& name : names) records.push_back(SampleRecord({name.begin(), name.end()}));
  return records;
}

std::vector<std::string> NamesOf(const EnterpriseList& list) {
  std::vector<std::string> names;
  // Characters are copied one by one with no change of encoding, so only ASCII names come out
  // intact.
  for (const auto& enterprise : list)
    names.emplace_back(enterprise.Name.begin(), enterprise.Name.end());
  return names;
}

std::vector<std::string> NamesInFile(const std::filesystem::path& path) {
  EnterpriseList list(path);
  list.LoadAll();
  return NamesOf(list);
}

EnterpriseList::Listener OnEachAddition(std::function<void(std::size_t index)> added) {
  EnterpriseList::Listener listener;
  // The listener owns the callback, but whatever that captures by reference must outlive the
  // listener.
  listener.Added = std::move(added);
  return listener;
}
