// DOS paths to host paths, the DOS names of host entries and DOS wildcard matching.
#include "platform/dos_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos.h"
#include "platform/dos_vectors.h"
#include "platform/host/host_files.h"

namespace {

constexpr size_t SHORT_NAME_LENGTH = 8;
constexpr size_t SHORT_EXTENSION_LENGTH = 3;
constexpr size_t ALIAS_STEM_LENGTH = 6;

bool legal_char(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80)
        return false;
    return std::isalnum(u) || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string legal_prefix(const std::string& s, size_t count)
{
    std::string out;
    for (char c : s)
        if (out.size() < count && legal_char(c))
            out += char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The DOS names given out in one host directory during the run. A host name keeps the DOS name
// it was first given, and a DOS name once given names that host name alone, even after the file
// is gone: an alias the menu showed never opens another file. For each alias stem and extension
// the number the next alias starts from: every number below it is taken, so a directory of many
// long names that share a stem is named in one pass, not by trying each number again.
struct DirectoryNames {
    std::unordered_map<std::string, std::string> dos_of_host;
    std::unordered_map<std::string, std::string> host_of_dos;
    std::unordered_map<std::string, unsigned> next_number;
};

constexpr char FIRST_FURTHER_DRIVE = 'D';
constexpr int FURTHER_DRIVES = 'Z' - FIRST_FURTHER_DRIVE + 1;

struct DosNames {
    std::unordered_map<std::string, DirectoryNames> directories; // by absolute host directory
    std::string drive_roots[FURTHER_DRIVES]; // host directories of D: to Z:, ending in "/"
};

DosNames dos_names;

// A host directory as one spelling: absolute, without "." or ".." parts, ending in "/". ".." is
// taken by the name, as DOS takes it.
std::string normal_directory(const std::string& host_dir)
{
    std::string path = host_dir;
    std::string cwd;
    if ((path.empty() || path[0] != '/') && host_current_directory(cwd))
        path = cwd + "/" + path;
    std::vector<std::string> kept;
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') {
            part += path[i];
            continue;
        }
        if (part == "..") {
            if (!kept.empty())
                kept.pop_back();
        } else if (!part.empty() && part != ".") {
            kept.push_back(part);
        }
        part.clear();
    }
    std::string normal = "/";
    for (const std::string& k : kept)
        normal += k + "/";
    return normal;
}

DirectoryNames& names_of_directory(const std::string& host_dir)
{
    return dos_names.directories[normal_directory(host_dir)];
}

void give_name(DirectoryNames& given, const std::string& host_name, const std::string& dos_name)
{
    given.dos_of_host[host_name] = dos_name;
    given.host_of_dos[dos_name] = host_name;
}

// NAME~N.EXT for a host name that is not 8.3; N counts up past names already given.
std::string make_alias(const std::string& host_name, DirectoryNames& given)
{
    size_t dot = host_name.rfind('.');
    std::string stem = legal_prefix(host_name.substr(0, dot), ALIAS_STEM_LENGTH);
    std::string ext = dot == std::string::npos
                          ? ""
                          : legal_prefix(host_name.substr(dot + 1), SHORT_EXTENSION_LENGTH);
    unsigned& next = given.next_number[stem + "." + ext];
    for (unsigned n = std::max(next, 1u);; ++n) {
        std::string number = "~" + std::to_string(n);
        std::string alias = stem.substr(0, SHORT_NAME_LENGTH - number.size()) + number;
        if (!ext.empty())
            alias += "." + ext;
        if (given.host_of_dos.count(alias) == 0) {
            next = n + 1;
            return alias;
        }
    }
}

// The host name's own name in upper case when it is 8.3 and not given to another host name.
bool takes_own_name(const DirectoryNames& given, const std::string& host_name)
{
    return valid_short_name(host_name) && given.host_of_dos.count(upper(host_name)) == 0;
}

// The DOS name of a host name in a directory that cannot be listed (it may be searched but not
// read): given now unless it was before.
std::string name_unlisted(const std::string& host_dir, const std::string& host_name)
{
    DirectoryNames& given = names_of_directory(host_dir);
    auto known = given.dos_of_host.find(host_name);
    if (known != given.dos_of_host.end())
        return known->second;
    std::string dos =
        takes_own_name(given, host_name) ? upper(host_name) : make_alias(host_name, given);
    give_name(given, host_name, dos);
    return dos;
}

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

std::vector<std::string> split_components(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (is_separator(c)) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// The parent of dir (ending in "/"), never above the drive's root.
std::string parent_of(const std::string& dir, const std::string& root)
{
    if (dir == "/" || dir == root)
        return dir;
    size_t slash = dir.rfind('/', dir.size() - 2);
    return dir.substr(0, slash + 1);
}

// The entry of that DOS name; failing that, one whose host name is the name in another case,
// so that a Linux user's long names typed on the command line still work after upper-casing.
const DosEntry* find_entry(const std::vector<DosEntry>& entries, const std::string& name)
{
    std::string wanted = upper(name);
    for (const DosEntry& e : entries)
        if (e.dos_name == wanted)
            return &e;
    for (const DosEntry& e : entries)
        if (upper(e.host_name) == wanted)
            return &e;
    return nullptr;
}

const DosEntry* find_entry_by_host(const std::vector<DosEntry>& entries, const std::string& name)
{
    for (const DosEntry& e : entries)
        if (e.host_name == name)
            return &e;
    return nullptr;
}

// Fills the 8 + 3 character fields of a name or pattern, as an FCB holds it: "*" fills the
// rest of its field with "?", a missing part is blanks.
void fill_fields(const std::string& name, char fields[SHORT_NAME_LENGTH + SHORT_EXTENSION_LENGTH])
{
    std::memset(fields, ' ', SHORT_NAME_LENGTH + SHORT_EXTENSION_LENGTH);
    size_t dot = name.rfind('.');
    std::string parts[2] = {name.substr(0, dot),
                            dot == std::string::npos ? "" : name.substr(dot + 1)};
    const size_t sizes[2] = {SHORT_NAME_LENGTH, SHORT_EXTENSION_LENGTH};
    char* field = fields;
    for (int p = 0; p < 2; ++p) {
        for (size_t i = 0; i < sizes[p] && i < parts[p].size(); ++i) {
            if (parts[p][i] == '*') {
                std::memset(field + i, '?', sizes[p] - i);
                break;
            }
            field[i] = parts[p][i];
        }
        field += sizes[p];
    }
}

} // namespace

bool valid_short_name(const std::string& name)
{
    size_t dot = name.find('.');
    std::string stem = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (stem.empty() || stem.size() > SHORT_NAME_LENGTH || ext.size() > SHORT_EXTENSION_LENGTH)
        return false;
    if (dot != std::string::npos && ext.empty())
        return false;
    return std::all_of(stem.begin(), stem.end(), legal_char) &&
           std::all_of(ext.begin(), ext.end(), legal_char);
}

bool list_dos_directory(const std::string& host_dir, std::vector<DosEntry>& entries)
{
    entries.clear();
    std::vector<HostDirEntry> names;
    if (!host_list_directory(host_dir, names))
        return false;
    std::sort(names.begin(), names.end(),
              [](const HostDirEntry& a, const HostDirEntry& b) { return a.name < b.name; });

    // Names given before stay. Then valid short names, in host order (the first of two that
    // differ only in case keeps its name); then aliases, numbered in host order past every name
    // given.
    DirectoryNames& given = names_of_directory(host_dir);
    entries.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        DosEntry& e = entries[i];
        e.host_name = names[i].name;
        e.directory = names[i].directory;
        e.hidden = e.host_name[0] == '.';
        auto known = given.dos_of_host.find(e.host_name);
        if (known != given.dos_of_host.end())
            e.dos_name = known->second;
    }
    for (DosEntry& e : entries)
        if (e.dos_name.empty() && takes_own_name(given, e.host_name)) {
            e.dos_name = upper(e.host_name);
            give_name(given, e.host_name, e.dos_name);
        }
    for (DosEntry& e : entries)
        if (e.dos_name.empty()) {
            e.dos_name = make_alias(e.host_name, given);
            give_name(given, e.host_name, e.dos_name);
        }
    return true;
}

void reset_dos_names()
{
    dos_names = DosNames{};
}

namespace {

// Where a path starts: its drive's root, and the directory the path is taken from (the root
// after a separator; else C:'s current directory, the host's, or a further drive's root).
uint16_t start_of_path(std::string& rest, std::string& root, std::string& dir)
{
    char drive = 'C';
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = char(std::toupper(static_cast<unsigned char>(rest[0])));
        rest = rest.substr(2);
    }
    if (drive == 'A' || drive == 'B')
        enter_critical_error(CRITICAL_NOT_READY);
    if (drive == 'C')
        root = "/";
    else if (drive >= FIRST_FURTHER_DRIVE && drive <= 'Z')
        root = dos_names.drive_roots[drive - FIRST_FURTHER_DRIVE];
    if (root.empty())
        return DOS_ERROR_BAD_DRIVE;
    if (!rest.empty() && is_separator(rest[0])) {
        dir = root;
        rest = rest.substr(1);
        return 0;
    }
    if (drive != 'C') {
        dir = root;
        return 0;
    }
    if (!host_current_directory(dir))
        return DOS_ERROR_PATH_NOT_FOUND;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return 0;
}

// The host entry of a DOS name in dir. A directory that may be searched but not listed still
// finds a name given out in it before, or the name as written when the host has it.
bool look_up(const std::string& dir, const std::string& name, std::vector<DosEntry>& entries,
             DosEntry& found)
{
    if (list_dos_directory(dir, entries)) {
        const DosEntry* e = find_entry(entries, name);
        if (e != nullptr)
            found = *e;
        return e != nullptr;
    }
    DirectoryNames& given = names_of_directory(dir);
    auto known = given.host_of_dos.find(upper(name));
    std::string host_name = known != given.host_of_dos.end() ? known->second : name;
    HostFileInfo info;
    if (!host_file_info(dir + host_name, info))
        return false;
    found.host_name = host_name;
    found.dos_name = name_unlisted(dir, host_name);
    found.directory = info.kind == HOST_ENTRY_DIRECTORY;
    return true;
}

} // namespace

uint16_t resolve_dos_path(const char* path, ResolvedPath& resolved)
{
    size_t length = strnlen(path, DOS_PATH_MAX + 1);
    if (length > DOS_PATH_MAX)
        return DOS_ERROR_PATH_NOT_FOUND;
    std::string rest(path, length);
    std::string root, dir;
    if (uint16_t error = start_of_path(rest, root, dir))
        return error;

    std::vector<std::string> parts = split_components(rest);
    std::vector<DosEntry> entries;
    DosEntry e;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            dir = parent_of(dir, root);
            continue;
        }
        if (!look_up(dir, part, entries, e) || !e.directory)
            return DOS_ERROR_PATH_NOT_FOUND;
        dir += e.host_name + "/";
    }

    resolved = ResolvedPath{};
    resolved.last = parts.back();
    if (resolved.last == "." || resolved.last == "..") {
        if (resolved.last == "..")
            dir = parent_of(dir, root);
        resolved.last.clear();
    }
    resolved.directory = dir;
    if (resolved.last.empty()) {
        resolved.is_directory = true;
        return 0;
    }
    if (look_up(dir, resolved.last, entries, e)) {
        resolved.host_name = e.host_name;
        resolved.is_directory = e.directory;
    }
    return 0;
}

bool dos_wildcard_match(const std::string& pattern, const std::string& dos_name)
{
    char want[SHORT_NAME_LENGTH + SHORT_EXTENSION_LENGTH];
    char have[SHORT_NAME_LENGTH + SHORT_EXTENSION_LENGTH];
    fill_fields(upper(pattern), want);
    fill_fields(upper(dos_name), have);
    for (size_t i = 0; i < sizeof want; ++i)
        if (want[i] != '?' && want[i] != have[i])
            return false;
    return true;
}

std::string dos_name_in(const std::string& host_dir, const std::string& host_name)
{
    std::vector<DosEntry> entries;
    if (!list_dos_directory(host_dir, entries))
        return name_unlisted(host_dir, host_name);
    const DosEntry* e = find_entry_by_host(entries, host_name);
    return e ? e->dos_name : upper(host_name);
}

std::string host_path_to_dos(const std::string& host_path)
{
    bool absolute = !host_path.empty() && host_path[0] == '/';
    std::string dos = absolute ? "C:" : "";
    std::string dir = "/";
    if (!absolute && host_current_directory(dir) && dir.back() != '/')
        dir += '/';
    for (const std::string& part : split_components(host_path)) {
        if (part.empty() || part == ".")
            continue;
        if (absolute || !dos.empty())
            dos += "\\";
        dos += part == ".." ? part : dos_name_in(dir, part);
        dir += part + "/";
    }
    if (dos.empty())
        return ".";
    if (dos == "C:" || host_path.back() == '/')
        dos += "\\";
    return dos;
}

char map_dos_drive(const std::string& host_dir)
{
    std::string root = normal_directory(host_dir);
    for (int i = 0; i < FURTHER_DRIVES; ++i)
        if (dos_names.drive_roots[i] == root)
            return char(FIRST_FURTHER_DRIVE + i);
    for (int i = 0; i < FURTHER_DRIVES; ++i)
        if (dos_names.drive_roots[i].empty()) {
            dos_names.drive_roots[i] = root;
            return char(FIRST_FURTHER_DRIVE + i);
        }
    return 0;
}
