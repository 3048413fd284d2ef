// Opening the files the programs keep in the user's home and in folders the
// settings name (logs, notices, exports, saved lists and pages), so that
// nothing planted there by another user can redirect, block or read them.
//
// A file is opened only in a folder this user owns and others cannot write
// (so nobody else can put a link or a FIFO in it), never through a link at
// its own name, never waiting (a FIFO's open would wait for a peer for
// ever), and only when it is a regular file of this user. A refusal is
// written to the log once, as one line naming the path and the reason, and
// the reason is returned for the caller's own message.
//
// A file only read may also be one of the system's, in a folder of the
// system (owned by root, which no other user can write either): a sound or
// page the settings name may be installed there.
//
// The folder itself may be reached through links in its path (a home on
// another disk is common); it is its owner and mode that count, and those
// of the folders above it where the links lead: each this user's or root's
// and closed to others' writes, unless sticky as /tmp is. Where a
// link is not expected even there (the log folder), ask for
// FolderLinks::Refuse.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tw {

enum class FolderLinks { Follow, Refuse };

// True when folder is a directory this user owns and that neither group nor
// others may write; else false with why set.
bool IsPrivateFolder(const std::string& folder, std::string& why, FolderLinks links = FolderLinks::Follow);

// What MakeFolder left: no folder at all; a folder that fails the check of
// IsPrivateFolder; a private folder of this user.
enum class FolderState { Missing, Shared, Private };

// Creates folder and the levels of its path that are missing, each level it
// makes with mode 0700 (the levels above may be shared ones, as /tmp is),
// then checks the folder as IsPrivateFolder does with links. why says what
// failed when the result is not Private; the levels made stay either way.
FolderState MakeFolder(const std::string& folder, std::string& why, FolderLinks links = FolderLinks::Follow);

// open(2) of path with flags (O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, ...)
// and mode for a file it creates, under the rules above. The descriptor
// returned blocks as usual and is closed on exec; -1 with why when refused
// or when open itself failed (why then holds the system's words, and a
// missing file is not logged).
int OpenUserFile(const std::string& path, int flags, mode_t mode, std::string& why,
                 FolderLinks links = FolderLinks::Follow);

// The same as a stdio stream; mode is fopen's ("rb", "wb", "ab", "r+b",
// ...), a file it creates gets permissions (narrowed by the umask).
std::FILE* OpenUserStream(const std::string& path, const char* mode, std::string& why, mode_t permissions = 0666);

// The whole file, refused (false, why) when it is larger than maxBytes.
bool ReadUserFile(const std::string& path, size_t maxBytes, std::string& text, std::string& why);

// Writes text into path, replacing what it held or, with append, after it;
// a file it creates gets permissions (narrowed by the umask). False with
// why when refused or when a write failed (a full disk).
bool WriteUserFile(const std::string& path, std::string_view text, bool append, std::string& why,
                   mode_t permissions = 0666);

// How ReplaceUserFile treats the file it replaces and its folder.
struct ReplaceOptions {
    // The permissions of a file made new; a file replaced keeps its own
    // unless forcePermissions is set. Never narrowed by the umask.
    mode_t permissions = 0600;
    bool forcePermissions = false;
    // Refused (EPERM) unless path's folder passes IsPrivateFolder: the
    // folder of a file whose name the program chose for itself.
    bool privateFolder = false;
    // Never replaces: a file already named path stays as it is and the call
    // fails with EEXIST (a first writer among processes racing wins).
    bool keepExisting = false;
    // First removes the temporaries of path that a writer killed between
    // naming and renaming them left behind (those no writer holds locked).
    // Only for names the program owns: a file of the user that only looks
    // like a temporary ("name." and six letters or digits) would go too.
    bool removeLeftovers = false;
};

// Replaces path whole with text: written to a temporary file in the same
// folder (one without a name where the file system allows, else a name
// "path." and six letters or digits, locked while it is in use), synced,
// renamed over path and the folder synced, so a reader or a crash sees the
// old file or the new one, never a part. A failure leaves the old file
// whole and no temporary behind: false with why naming path and the
// system's reason (a full disk, a read-only file system, a folder not
// writable), errno set to it.
bool ReplaceUserFile(const std::string& path, std::string_view text, std::string& why,
                     const ReplaceOptions& options = {});

// Writes every byte of text to fd, again after a signal or a short write.
// False when a write failed, errno telling why (ENOSPC for a write that
// took nothing); fd stays open either way.
bool WriteAll(int fd, std::string_view text);

} // namespace tw
