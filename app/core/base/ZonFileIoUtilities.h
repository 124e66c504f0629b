#pragma once

// The program's file functions on top of the runtime's path helpers
// (ZonFileIo.h): copying, deleting, renaming and listing files and folders,
// the file name of a path, the temporary folder and replacing an extension.
// Paths are UTF-8 in the program's form; each is put in long-path form and
// translated to the local file system at the system call. The functions log
// nothing and throw nothing; they report by their result, and a failed
// system call leaves its reason in the thread's last Windows error
// (ZonResult_GetLastErrorText). Thread-safe.

#include <string>
#include <vector>

// Copies the file; an existing destination is replaced.
bool ZonFileIo_CopyFile(const std::string& source, const std::string& destination);
// Copies the folder's visible content (hidden and system entries are left
// out) into a new folder; false when the destination is already a folder.
// Stops at the first copy that fails.
bool ZonFileIo_CopyDirectory(const std::string& source, const std::string& destination);
// True when the path is no file (missing, or a folder) or it was deleted.
bool ZonFileIo_DeleteFile(const std::string& path);
// Removes a folder: with recursive set its visible content first (symbolic
// links are removed themselves and never followed); without it only an
// empty folder.
bool ZonFileIo_RemoveDirectory(const std::string& path, bool recursive);
// Appends the names of the folder's visible entries ("." and ".." among the
// folders) to names; folders only when includeFolders is set.
bool ZonFileIo_ListDirectory(const std::string& folder, std::vector<std::string>& names, bool includeFolders);
// Appends the paths, relative to folder, of every visible file below
// folder\relativePrefix; with includeFolders also of each subfolder, after
// its content.
bool ZonFileIo_ListDirectoryRecursive(const std::string& folder, std::vector<std::string>& paths, bool includeFolders,
                                      const std::string& relativePrefix);
// The last component of the path: "C:\dir\file.txt" gives "file.txt",
// "C:\dir\" gives "dir"; a drive root, a network share root and a path
// without separator come back unchanged.
std::string ZonFileIo_GetFileName(const std::string& path);
// The temporary folder without its trailing separator; empty when it
// cannot be named.
std::string ZonFileIo_GetTempDirectory();
// Renames (moves) a file or folder; an existing destination makes it fail.
// With createDestinationFolder the destination's parent folder is created
// first when missing.
bool ZonFileIo_RenameFile(const std::string& source, const std::string& destination, bool createDestinationFolder);
// The path with the extension of its last component (from its last '.')
// replaced by newExtension (given with its dot, may be empty); a name
// without extension gets newExtension appended.
std::string ZonFileIo_ReplaceExtension(const std::string& path, const std::string& newExtension);
