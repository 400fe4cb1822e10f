// Writes a small register of made-up enterprises, for screenshots and trying the program out,
// and changes a register as the program would, for the runs that check what it wrote:
//   sample_register FILE                 writes the sample register (the file is replaced)
//   sample_register FILE names           prints each enterprise's name as the file holds it
//                                        (its Windows-1251 bytes), one a line
//   sample_register FILE add TEXT... N   adds an enterprise: its eleven texts in the order of
//                                        the record (UTF-8), then its number of partners
//   sample_register FILE delete I        deletes the enterprise at I (0 is the first)
//   sample_register FILE hold-lock S REPORT
//                                        holds the register's lock, as a copy of the program
//                                        takes it for a change, for S seconds: writes REPORT.held
//                                        once it holds it, and at the end the size of the file the
//                                        name gives at the last moment of the hold, to REPORT
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "domain/EnterpriseRecord.h"
#include "domain/RecordFields.h"
#include "domain/ShortText.h"
#include "registry/EnterpriseList.h"
#include "registry/FileHandles.h"
#include "registry/IoError.h"
#include "samples/SampleRegisters.h"

namespace {

// UTF-8 to UTF-16; the arguments come from a script, and a byte that begins no character is
// taken as it is.
std::u16string FromUtf8(const std::string& text) {
  std::u16string result;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (code >= 0x10000) {
      result += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      result += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      result += static_cast<char16_t>(code);
    }
    i += static_cast<std::size_t>(length);
  }
  return result;
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s FILE [names | add TEXT... PARTNERS | delete INDEX | "
               "hold-lock SECONDS REPORT]\n",
               program);
  return 2;
}

// Holds the register's lock through the program's own file layer, so that whatever byte the
// program locks is the byte held.
int HoldLock(const std::filesystem::path& file, int seconds, const std::string& report) {
  FileSystem& fs = SystemFileSystem();
  FileSystem::Handle handle = FileSystem::kNoHandle;
  if (const int error = fs.Open(file, FileSystem::OpenMode::ReadWrite, handle, 0)) {
    ThrowOsError(error, Utf8Of(file));
  }
  HandleGuard guard(fs, handle);
  if (const int error = fs.LockExclusive(handle)) ThrowOsError(error, Utf8Of(file));
  std::ofstream(report + ".held").close();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // The size of the file the name gives: a new version put in place meanwhile counts.
  FileSystem::Status status;
  if (const int error = fs.GetPathStatus(file, status)) ThrowOsError(error, Utf8Of(file));
  std::ofstream(report) << status.Size << '\n';
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) return Usage(argv[0]);
  const std::string command = argc > 2 ? argv[2] : "";
  try {
    const std::filesystem::path file = argv[1];
    if (command.empty()) {
      std::filesystem::remove(file);
      EnterpriseList list(file);
      for (const EnterpriseRecord& record : ShowcaseRegister()) list.AddEnterprise(record);
      return 0;
    }
    if (command == "hold-lock" && argc == 5) return HoldLock(file, std::atoi(argv[3]), argv[4]);
    EnterpriseList list(file);
    list.LoadAll();
    if (command == "names" && argc == 3) {
      for (std::size_t i = 0; i < list.Count(); ++i) {
        std::printf("%s\n", std::string(list.TextBytes(i, TextField::Name)).c_str());
      }
    } else if (command == "add" && argc == 3 + static_cast<int>(kTextFieldCount) + 1) {
      EnterpriseRecord record{};
      for (std::size_t i = 0; i < kTextFieldCount; ++i) {
        record.*RecordSlot(kTextFields[i]) = ToShortText(FromUtf8(argv[3 + i]));
      }
      record.PartnerCount.Set(std::atoi(argv[3 + kTextFieldCount]));
      list.AddEnterprise(record);
    } else if (command == "delete" && argc == 4 &&
               std::strtoul(argv[3], nullptr, 10) < list.Count()) {
      list.DeleteEnterprise(list.IdentityAt(std::strtoul(argv[3], nullptr, 10)));
    } else {
      return Usage(argv[0]);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
