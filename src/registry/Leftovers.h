#pragma once
// What killed saves of a register leave behind: files under its temporary names (see
// SiblingNames.h), beside it or in a private folder, and their removal. Answers nothing and
// throws nothing: a leftover that cannot go stays for the next try.

#include <filesystem>

#include "registry/FileSystem.h"

// Removes what killed saves of the register at `target` left behind: files named exactly like
// its temporary files (after any name the folder lists for the file), that are plain files of
// this user whose lock nobody holds (RegisterLock::NewVersionHeld). Only while the register's lock
// is held.
void RemoveLeftovers(FileSystem& fs, const std::filesystem::path& target);
