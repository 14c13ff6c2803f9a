// The DOS namespace over the host's file system. Drive C: is the host's root and the current
// directory is the host's; D: to Z: are host directories mapped for paths too deep for the
// program, each its own root and current directory. DOS names match host names without regard
// to case, and a host name that is not a valid 8.3 name is seen under an alias NAME~N.EXT; a
// name given out keeps naming its host file for the whole run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t DOS_PATH_MAX = 128; // longest DOS path accepted, terminator not counted

// One entry of a host directory as DOS sees it.
struct DosEntry {
    std::string host_name;
    std::string dos_name; // upper case, at most 8.3
    bool directory = false;
    bool hidden = false; // host names beginning with "."
};

// A DOS path taken apart: the host directory that holds its last component, and that
// component as found there (host_name empty when nothing of that name exists).
struct ResolvedPath {
    std::string directory; // host path, ends in "/"
    std::string last;      // the last component as the program gave it
    std::string host_name; // matching host entry, or empty
    bool is_directory = false;
    std::string host_path() const { return directory + (host_name.empty() ? last : host_name); }
};

// Resolves a NUL-terminated DOS path. Returns 0 or a DOS error code (path not found, invalid
// drive). Drives A: and B: are not ready: the critical-error handler is entered.
uint16_t resolve_dos_path(const char* path, ResolvedPath& resolved);

// The entries of a host directory with their DOS names, in host-name order (without "." and
// ".."). False when the directory cannot be read.
bool list_dos_directory(const std::string& host_dir, std::vector<DosEntry>& entries);

// Forgets the names given out and the drives mapped: a new run.
void reset_dos_names();

// True for a name of 1-8 legal characters, optionally "." and 1-3 more.
bool valid_short_name(const std::string& name);

// DOS wildcard match of an 8.3 name: name and extension are matched separately, "?" matches
// one character or none at the end of its part, "*" the rest of its part.
bool dos_wildcard_match(const std::string& pattern, const std::string& dos_name);

// The DOS name of a host entry in host_dir, given out now if it was not before (also in a
// directory that cannot be listed); a name that does not exist is upper-cased.
std::string dos_name_in(const std::string& host_dir, const std::string& host_name);

// DOS form of a host path, each component under its DOS name: an absolute path on drive C:
// ("C:\HOME\ANN\PICS"), a relative one from the current directory ("PICS\MYHOLI~1.GIF", "."
// for the directory itself).
std::string host_path_to_dos(const std::string& host_path);

// Maps the host directory as the first free drive of D: to Z: (or finds the drive it already
// is) and returns its letter; 0 when all are taken.
char map_dos_drive(const std::string& host_dir);
