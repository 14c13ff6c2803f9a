// The seam between the DOS file services and the host's file system. Called by
// platform/dos_files.cpp and platform/dos_names.cpp, which keep the DOS side (names, aliases,
// handles, error codes), by dos_console.cpp for standard output and by startup.cpp to tell a
// Linux path on the command line; these calls only open, move bytes and look things up, and say
// in a HostError what went wrong.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.h"

// An open host file; the host alone knows what the number stands for.
using HostFile = int32_t;
constexpr HostFile NO_HOST_FILE = -1;

// What a failed host call means, in the terms the DOS services tell apart.
enum HostError : uint8_t {
    HOST_OK,
    HOST_NOT_FOUND,        // no such file
    HOST_NOT_DIRECTORY,    // a part of the path is no directory
    HOST_TOO_MANY_FILES,   // the host has no more handles
    HOST_READ_ONLY_MEDIUM, // the file system is mounted read-only
    HOST_IO_ERROR,         // the device failed
    HOST_DISK_FULL,        // no room left (a write stops short)
    HOST_EXISTS,           // the name a new file was to get is taken
    HOST_DENIED,           // anything else: no permission, not a plain file
};

enum HostOpenMode : uint8_t {
    HOST_OPEN_READ,
    HOST_OPEN_WRITE,
    HOST_OPEN_READ_WRITE,
    HOST_OPEN_CREATE, // read and write, made or emptied
};

enum HostSeekOrigin : uint8_t { HOST_SEEK_START, HOST_SEEK_CURRENT, HOST_SEEK_END };

enum HostEntryKind : uint8_t {
    HOST_ENTRY_FILE,
    HOST_ENTRY_DIRECTORY,
    HOST_ENTRY_LINK, // a symbolic link itself (host_entry_info only)
    HOST_ENTRY_OTHER,
};

// One name of a host directory; a link is of the kind it leads to.
struct HostDirEntry {
    std::string name;
    bool directory = false;
};

// What a look-up of one path finds.
struct HostFileInfo {
    HostEntryKind kind = HOST_ENTRY_OTHER;
    bool writable = false; // the owner may write it
    uint64_t size = 0;
    HostTime modified{}; // local time of the last change
};

// The host's standard input (0), output (1) and error output (2), for DOS handles 0-2.
HostFile host_standard_stream(int stream);

// DOS 02h and 09h: text on standard output. What the C library holds goes first, so that the
// program's printf and DOS output keep their order.
void host_write_standard_output(const char* text, size_t count);

// DOS 3Ch and 3Dh: opens a plain file (a device, pipe or directory is HOST_DENIED, without
// waiting on it). HOST_OPEN_CREATE makes the file, or empties the one there.
HostError host_open_file(const std::string& path, HostOpenMode mode, HostFile& file);

// DOS 3Eh: closes the file; HOST_IO_ERROR when data written earlier did not reach the device.
HostError host_close_file(HostFile file);

// DOS 3Fh: reads up to `count` bytes, fewer only at the file's end or on a failure, which is
// returned with the bytes read before it in `done`.
HostError host_read_file(HostFile file, uint8_t* to, uint32_t count, uint32_t& done);

// DOS 40h and the console's output: writes `count` bytes; on a failure returns it with the bytes
// written before it in `done` (HOST_DISK_FULL when the device takes no more).
HostError host_write_file(HostFile file, const uint8_t* from, uint32_t count, uint32_t& done);

// DOS 40h with no bytes: the file ends at its current position.
HostError host_truncate_file(HostFile file);

// DOS 42h: moves the file's position; the new position, or -1 when it cannot go there.
int64_t host_seek_file(HostFile file, int32_t offset, HostSeekOrigin origin);

// DOS 3Ch with the read-only attribute: nobody may write the file after it is closed.
HostError host_set_read_only(HostFile file);

// DOS 41h: removes the file's name.
HostError host_delete_file(const std::string& path);

// DOS 4Eh, and the command line's Linux paths: what is at `path`, links followed; false when
// nothing can be found there.
bool host_file_info(const std::string& path, HostFileInfo& info);

// DOS 43h and 56h: the entry at `path` itself, a link not followed; false when there is none.
bool host_entry_info(const std::string& path, HostFileInfo& info);

// DOS 5Ah: makes a file that must not exist yet at `path`, open for reading and writing
// (HOST_EXISTS when the name is taken). Until it is renamed or deleted through the calls below,
// a signal that ends the program deletes it (host_guard_file_signals); HOST_TOO_MANY_FILES when
// TEMPORARY_FILES_MAX of them are under way.
constexpr int TEMPORARY_FILES_MAX = 4;
HostError host_create_temporary_file(const std::string& path, HostFile& file);

// Called by reset_dos_files: a fresh machine has no temporary files under way (the files stay).
void host_forget_temporary_files();

// DOS 56h: gives the file at `from` the name `to`. With `replace` whatever entry has that name
// is replaced in the same step, a link itself and not what it leads to, and the new file takes
// a replaced file's permissions; without, a taken name is HOST_EXISTS.
HostError host_rename_file(const std::string& from, const std::string& to, bool replace);

// DOS 68h: what was written to the file reaches the device; after host_defer_commits, that is
// left to whoever called it.
HostError host_commit_file(HostFile file);

// Called by a converter's run: the converter makes the run's files durable itself, with one
// sync of the file system for a batch of pictures, before it gives them their names.
void host_defer_commits();

// The errno of the last write, close or commit of a file that failed, or 0: how the host saw a
// failed save that the program reports in its own words ("File error, disk probably full").
int host_write_error();

// Called by start_machine, once the front end is open. A write past the process's file-size
// limit then fails as on a full disk instead of ending the program (SIGXFSZ ignored), and a
// termination, hang-up or quit deletes the temporary files under way before the program ends
// as that signal's action (or a front end's own handler) has it.
void host_guard_file_signals();

// The names in a host directory, in the host's order, without "." and ".."; false when the
// directory cannot be read.
bool host_list_directory(const std::string& dir, std::vector<HostDirEntry>& entries);

// The host's current directory as an absolute path; false when it cannot be told.
bool host_current_directory(std::string& dir);
