#pragma once
// The POSIX file layer's part that knows whose a file is and who may do what with it: the links
// the system would follow, the owner, group, rights and extended attributes a new version takes
// from the old file, and the folders of the user's own. Included by the POSIX file layer only.
// Every call answers the system's error (0 when it went well).
#include <sys/stat.h>

#include <filesystem>
#include <vector>

// Whether the system would follow a link of this owner in this folder for a program that
// guards against planted links: in a folder anyone may write that only its owners may empty,
// only a link of this user's own or of the folder's owner (EACCES otherwise).
int MayFollow(const struct stat& link, const std::filesystem::path& folder);
// Puts what the link at `link` names in front of the parts of a path still to walk (`rest`,
// last part first); a link to an absolute path starts the walk again at the root (`done`).
int ExpandLink(const std::filesystem::path& link, std::vector<std::filesystem::path>& rest,
               std::filesystem::path& done);
// FileSystem::CopyAttributes, between two open files.
int CopyOwnerAndRights(int from, int to);
// FileSystem::MakePrivateFolder.
int MakeOwnFolder(const std::filesystem::path& folder);
