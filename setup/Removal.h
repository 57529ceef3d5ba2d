// The uninstaller's model: reading the uninstall list, carrying out its
// entries, and the script that removes the uninstaller once it has ended.
//
// The list is Name=Value lines read with the common line reader until an
// empty name or "END". Entries, in file order:
//   File=<path>     deletes the file (never a folder; a link, not its target)
//   Dir=<path>      removes the folder if it is empty
//   AllDir=<path>   deletes the folder's visible files (not sub-folders, not
//                   names starting with "."; with the record: only those it
//                   shows Setup wrote, unchanged), then removes the folder if
//                   empty
//   Group=<name>    removes the program group's items (with the record: only
//                   those Setup made for this installation, unchanged), and
//                   the group once it is empty
//   DeskTop=<name>  deletes the desktop shortcut <name>.desktop (with the
//                   record: only the launcher Setup made, unchanged)
//   Reg=<name>      deletes HKEY_LOCAL_MACHINE "\Software\<name>" with all it
//                   holds, for the suite's application key only, and only
//                   while its Path names this installation
// Any other name (Title included) does nothing; names compare exactly. No
// result is checked: what cannot be removed stays, silently. Values are GBK.
//
// The list is only as trustworthy as the folder it lies in: File, Dir and
// AllDir act only below the installation folder (the folder the installer
// wrote the list into, which the uninstaller is started in), never on that
// folder itself, and never through a link: the path must reach the
// installation folder by one of its names, and every component after it is
// opened without following links. A link named by an entry is removed itself;
// the folder a link points to is never entered or emptied. Group and DeskTop
// remove only the files their names make in the menu and desktop folders.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quillo {

class TStream;

struct TListEntry {
  std::string Name;
  std::string Value;
};

// The list's pairs up to the end, an empty name or "END".
std::vector<TListEntry> ReadListEntries(TStream* list);
// The value of the list's last Title, or fallback when it has none.
std::string ReadListTitle(TStream* list, const std::string& fallback);

class TInstallRecord;

// gbkRoot: the installation folder the list belongs to. With the installation
// record, File and DeskTop remove only what the record shows Setup wrote and
// is unchanged; what they leave that exists is added to *left (GBK paths).
void ProcessListEntry(const TListEntry& entry, const std::string& gbkRoot, const TInstallRecord* record = nullptr,
                      std::vector<std::string>* left = nullptr);
void ProcessListEntries(TStream* list, const std::string& gbkRoot, const TInstallRecord* record = nullptr,
                        std::vector<std::string>* left = nullptr);
// The recorded files of the installation outside its folder that are the
// installer's own: the file type's desktop entry (taken out of the user's
// default applications too) and the theme icons, which stay while another
// installation's file type entry is there. Each goes only when unchanged.
// True when another installation's file type entry is there.
bool RemoveRecordedShellFiles(const TInstallRecord& record);

// File, Dir and AllDir on a path below the installation folder.
void DeleteFileBelow(const std::string& gbkRoot, const std::string& gbkFile);
void RemoveDirBelow(const std::string& gbkRoot, const std::string& gbkFolder);
// DeleteFilesIn and EmptyAndRemoveDir delete only the files mayRemove (given
// the file's GBK path) allows, all of them without it.
void DeleteFilesIn(const std::string& gbkRoot, const std::string& gbkFolder,
                   const std::function<bool(const std::string&)>& mayRemove = {});
void EmptyAndRemoveDir(const std::string& gbkRoot, const std::string& gbkFolder,
                       const std::function<bool(const std::string&)>& mayRemove = {});
// True for an installation's file type entry name "quillo-tag-<16 hex>.desktop".
bool IsFileTypeEntryName(const std::string& name);
// The link a file type entry of that name may start the program through
// (UTF-8): <data>/quillo/bin/Quillo-<16 hex> (Setupmodel.h: ProgramLinkFile).
std::string ProgramLinkOfEntry(const std::string& entryName);
// Another installation of the user's (GBK folder), found by its file type
// entry, whose folder still holds its uninstall list; "" when there is none.
std::string OtherInstallation(const std::string& gbkRoot);
// Deletes the application key "\Software\JovCode" (letter case aside) when
// the name is that key's and its Path names the installation folder gbkRoot
// (another installation made since keeps the key); nothing otherwise. While
// another installation remains, the key is kept and names that one.
void DeleteRegistryKey(const std::string& gbkName, const std::string& gbkRoot);

// The self-deleting script. Its text is fixed; what it removes comes in as
// arguments ($1 the process to wait for, $2 the program file, $3 the list,
// $4 the folder, $5 the removal's journal, $6 the journal's folder or "",
// then the parents), so no name can become a command. Signals that end a
// session do not stop it. It waits until the process has ended, deletes the
// program file, the list and itself, finishes the removal's journal (deletes
// it, and its folder when given and empty), and last removes the folder if it
// is empty and then the empty parents Setup made for it: the folder gone is
// the sign that all is done.
std::string SelfDeleteScriptText();
// Writes the script as folder/Removamp.sh (replacing one); its path, or ""
// when it cannot be written. UTF-8 paths.
std::string WriteSelfDeleteScript(const std::string& utf8Folder);
// Starts the script with /bin/sh in a session of its own, detached from the
// terminal; its process id, or -1. UTF-8 paths.
pid_t StartSelfDeleteScript(const std::string& utf8Script, pid_t waitFor, const std::string& utf8Program,
                            const std::string& utf8List, const std::string& utf8Folder,
                            const std::string& utf8Journal = {}, const std::string& utf8JournalFolder = {},
                            const std::vector<std::string>& utf8Parents = {});

}  // namespace quillo
