#pragma once
// How the register file raises what kept the lock from its work (LockError) as the user's error.

#include <string_view>

#include "registry/RegisterLock.h"

// Raises RegisterReadOnly, RegisterBusy (kRegisterHeldByOtherMessage when no copy of this
// program held the lock), ChangeCancelled, or the IoError of the system's error ("access denied"
// for no plain file; `fileName` fills its text); nothing for no error.
void ThrowLockError(const LockError& error, std::string_view fileName);
