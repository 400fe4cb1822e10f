/*
 * Turns a lock error into the exception the user is shown. No error returns normally, so a caller
 * can pass on what it got without testing it first; fileName goes only into the system and
 * not-a-file errors.
 */
#include "registry/LockError.h"

#include "registry/IoError.h"

void ThrowLockError(const LockError& error, std::string_view fileName) {
  switch (error.What) {
    case LockError::Kind::None:
      return;
    case LockError::Kind::System:
      ThrowOsError(error.OsError, fileName);
    case LockError::Kind::NotAFile:
      throw IoError(kIoAccessDenied, fileName);
    case LockError::Kind::ReadOnly:
      throw RegisterReadOnly();
    case LockError::Kind::Busy:
      throw RegisterBusy();
    case LockError::Kind::HeldByOther:
      throw RegisterBusy(kRegisterHeldByOtherMessage);
    case LockError::Kind::Cancelled:
      throw ChangeCancelled();
  }
}
