/*
 * Turns an operating system error into an exception: ThrowOsError looks up the register's code,
 * whose text IoErrorText supplies, and leaves a system error without one to Unmapped.
 */
#include "registry/IoError.h"

IoError::IoError(int code, std::string_view fileName)
    : std::runtime_error(IoErrorText(code, fileName)), m_code(code) {}

IoError::IoError(WithMessage, int code, const std::string& message)
    : std::runtime_error(message), m_code(code) {}

IoError IoError::Unmapped(int osError) {
  // Passing the text ready-made bypasses IoErrorText: an unmapped system error 100 reads "I/O
  // error 100", where the public constructor would say "Read beyond end of file".
  return IoError(WithMessage{}, osError, "I/O error " + std::to_string(osError));
}

std::string IoErrorText(int code, std::string_view fileName) {
  switch (code) {
    case kIoFileNotFound:
      return "File not found";
    case kIoInvalidFileName:
      return "Invalid file name - " + std::string(fileName);
    case kIoTooManyOpenFiles:
      return "Too many open files";
    case kIoAccessDenied:
      return "File access denied";
    case kIoReadBeyondEnd:
      return "Read beyond end of file";
    case kIoDiskFull:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(code);
  }
}

void ThrowOsError(int osError, std::string_view fileName) {
  if (const int code = IoCodeFromOsError(osError)) throw IoError(code, fileName);
  throw IoError::Unmapped(osError);
}
