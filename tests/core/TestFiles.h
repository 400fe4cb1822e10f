#pragma once
// Shared helpers of the core tests: a scratch folder per test, whole-file reads and writes, and
// records built field by field.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "domain/EnterpriseRecord.h"
#include "registry/EnterpriseList.h"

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
  // The names of every entry, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path m_path;
};

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

// A record whose name is `name` and whose other texts are derived from it, count `count`.
EnterpriseRecord SampleRecord(const std::u16string& name, std::int32_t count = 0);

// The records back to back, as the data file holds them.
Bytes FileOf(const std::vector<EnterpriseRecord>& records);

// A listener that hears only the enterprises that joined the list, each once it is in.
EnterpriseList::Listener OnEachAddition(std::function<void(std::size_t index)> added);
