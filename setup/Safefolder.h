// Folders a run may change things in. A folder is trusted when it belongs to
// the user who runs the program (root's own for root) and nobody else can
// write it, and every folder above it, up to "/", belongs to that user or to
// root and nobody else can write it unless it has the sticky bit (as OpenSSH
// judges a key file). Anyone who could write one of them could swap in a link
// or a file of their own between a check and a change.
//
// A trusted folder is opened by walking from "/" one name at a time with
// O_NOFOLLOW, each folder judged on the descriptor opened; a link on the way
// (which lies in a folder already judged) is followed by reading it, and what
// it leads to is judged in turn. The descriptor is what every change is then
// made through (openat, unlinkat, renameat), so nothing is looked up by path
// again after the check. Paths are UTF-8; messages GBK.
#pragma once

#include <string>
#include <vector>

#include "platform/base/fd.h"

namespace quillo {

struct TTrustedFolder {
  TFd Fd;                          // the folder, or invalid
  std::string Problem;             // why it is not trusted (GBK: the folder and why), or ""
  std::vector<std::string> Made;   // the folders the walk created, parents first
  bool Missing = false;            // not created: Fd is its nearest existing folder
};

// Opens a folder (an absolute path) as trusted. With create, missing folders
// are made (0755, never writable by others whatever the umask) and judged as
// they are opened; without it, a missing folder counts by its nearest existing
// one, judged as a folder above it (Missing set).
TTrustedFolder OpenTrustedFolder(const std::string& utf8Folder, bool create);
// Why a folder cannot be trusted (GBK: names the folder and why), or "".
std::string FolderTrustProblem(const std::string& utf8Folder);
// The parent folder of a path opened as trusted, and the path's last name;
// an invalid descriptor when the parent is not a trusted folder.
TFd OpenTrustedParent(const std::string& utf8Path, std::string* leaf);

// The changes Setup and Remova make outside the journal's care (the menu,
// desktop-entry, MIME and config files, the list of created folders), each
// made through the folder its own trust walk opened, never through a link
// at the file itself. Paths are UTF-8 and absolute.

// Saves a file atomically (SaveFileAt) in its folder, which is made as a
// trusted folder with its missing parents when create (those made are
// added to *made, parents first). mode: as SaveFileAt takes it. 0, or the
// error number: EPERM with *problem (GBK) naming a folder not to be trusted.
int SaveInTrustedFolder(const std::string& utf8Path, const std::string& bytes, int mode = -1, bool create = true,
                        std::string* problem = nullptr, std::vector<std::string>* made = nullptr);
// Reads a regular file (no link, no FIFO, at most maxSize bytes) from its
// trusted folder; false when it is missing, is no such file, or its folder
// is not to be trusted.
bool LoadFromTrustedFolder(const std::string& utf8Path, long long maxSize, std::string* bytes);
// What the name is in its trusted folder (lstat's st_mode kind bits), or 0
// when it is missing or the folder is not to be trusted.
unsigned KindInTrustedFolder(const std::string& utf8Path);
// Removes a file (or a link, never followed) from its trusted folder; false
// when nothing was removed.
bool RemoveFromTrustedFolder(const std::string& utf8Path);
// Removes a folder from its trusted parent when it is empty.
bool RemoveEmptyTrustedFolder(const std::string& utf8Folder);
// Removes the stale temporaries beside a file in its trusted folder.
void RemoveStaleTemporariesBeside(const std::string& utf8Path);

}  // namespace quillo
