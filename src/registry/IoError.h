#pragma once
// The error raised by every failed file operation of the register.

#include <stdexcept>
#include <string>
#include <string_view>

// Codes the register uses besides the operating system's own.
inline constexpr int kIoFileNotFound = 2;
inline constexpr int kIoInvalidFileName = 3;
inline constexpr int kIoTooManyOpenFiles = 4;
inline constexpr int kIoAccessDenied = 5;
inline constexpr int kIoReadBeyondEnd = 100;  // a read returned less than a whole record
inline constexpr int kIoDiskFull = 101;       // a write stored less than a whole record

class IoError final : public std::runtime_error {
 public:
  // The message is the text for the code; fileName fills "Invalid file name - %s".
  IoError(int code, std::string_view fileName);

  // An operating system error the register has no text of its own for: "I/O error %d" with the
  // system's number, even where that number equals one of the codes above.
  static IoError Unmapped(int osError);

  int Code() const noexcept { return m_code; }

 private:
  struct WithMessage {};
  IoError(WithMessage, int code, const std::string& message);

  int m_code;
};

// "File not found", "File access denied", ..., or "I/O error %d" for any other code.
std::string IoErrorText(int code, std::string_view fileName);

// The register's code for an operating system error code (errno on POSIX, GetLastError on
// Windows), or 0 where it has none. Defined by the platform's file layer.
int IoCodeFromOsError(int osError) noexcept;

// The system refused the file or folder to this user.
inline bool RefusedAccess(int osError) noexcept {
  return IoCodeFromOsError(osError) == kIoAccessDenied;
}

// Raises the IoError for an operating system error code.
[[noreturn]] void ThrowOsError(int osError, std::string_view fileName);
