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

// The names a directory listing has given out so far. For each alias stem and extension it also
// keeps the number the next alias starts from: every number below it is taken, so a directory
// of many long names that share a stem is named in one pass, not by trying each number again.
struct TakenNames {
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, unsigned> next_number;
};

// NAME~N.EXT for a host name that is not 8.3; N counts up past names already taken.
std::string make_alias(const std::string& host_name, TakenNames& taken)
{
    size_t dot = host_name.rfind('.');
    std::string stem = legal_prefix(host_name.substr(0, dot), ALIAS_STEM_LENGTH);
    std::string ext = dot == std::string::npos
                          ? ""
                          : legal_prefix(host_name.substr(dot + 1), SHORT_EXTENSION_LENGTH);
    unsigned& next = taken.next_number[stem + "." + ext];
    for (unsigned n = std::max(next, 1u);; ++n) {
        std::string number = "~" + std::to_string(n);
        std::string alias = stem.substr(0, SHORT_NAME_LENGTH - number.size()) + number;
        if (!ext.empty())
            alias += "." + ext;
        if (taken.names.count(alias) == 0) {
            next = n + 1;
            return alias;
        }
    }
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

std::string parent_of(const std::string& dir) // dir ends in "/"
{
    if (dir == "/")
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

    // Valid short names first, in host order (the first of two that differ only in case keeps
    // its name); then aliases, numbered in host order past every name already taken.
    TakenNames taken;
    entries.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        DosEntry& e = entries[i];
        e.host_name = names[i].name;
        std::string dos = upper(e.host_name);
        if (valid_short_name(e.host_name) && taken.names.insert(dos).second)
            e.dos_name = dos;
        e.directory = names[i].directory;
        e.hidden = e.host_name[0] == '.';
    }
    for (DosEntry& e : entries) {
        if (e.dos_name.empty()) {
            e.dos_name = make_alias(e.host_name, taken);
            taken.names.insert(e.dos_name);
        }
    }
    return true;
}

uint16_t resolve_dos_path(const char* path, ResolvedPath& resolved)
{
    size_t length = strnlen(path, DOS_PATH_MAX + 1);
    if (length > DOS_PATH_MAX)
        return DOS_ERROR_PATH_NOT_FOUND;
    std::string rest(path, length);
    if (rest.size() >= 2 && rest[1] == ':') {
        char drive = char(std::toupper(static_cast<unsigned char>(rest[0])));
        if (drive == 'A' || drive == 'B')
            enter_critical_error(CRITICAL_NOT_READY);
        if (drive != 'C')
            return DOS_ERROR_BAD_DRIVE;
        rest = rest.substr(2);
    }

    std::string dir;
    if (!rest.empty() && is_separator(rest[0])) {
        dir = "/";
        rest = rest.substr(1);
    } else {
        if (!host_current_directory(dir))
            return DOS_ERROR_PATH_NOT_FOUND;
        if (dir.empty() || dir.back() != '/')
            dir += '/';
    }

    std::vector<std::string> parts = split_components(rest);
    std::vector<DosEntry> entries;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            dir = parent_of(dir);
            continue;
        }
        if (!list_dos_directory(dir, entries))
            return DOS_ERROR_PATH_NOT_FOUND;
        const DosEntry* e = find_entry(entries, part);
        if (e == nullptr || !e->directory)
            return DOS_ERROR_PATH_NOT_FOUND;
        dir += e->host_name + "/";
    }

    resolved = ResolvedPath{};
    resolved.last = parts.back();
    if (resolved.last == "." || resolved.last == "..") {
        if (resolved.last == "..")
            dir = parent_of(dir);
        resolved.last.clear();
    }
    resolved.directory = dir;
    if (resolved.last.empty()) {
        resolved.is_directory = true;
        return 0;
    }
    if (!list_dos_directory(dir, entries))
        return DOS_ERROR_PATH_NOT_FOUND;
    if (const DosEntry* e = find_entry(entries, resolved.last)) {
        resolved.host_name = e->host_name;
        resolved.is_directory = e->directory;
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

std::string host_path_to_dos(const std::string& host_path)
{
    std::string dos = "C:";
    std::string dir = "/";
    std::vector<DosEntry> entries;
    for (const std::string& part : split_components(host_path)) {
        if (part.empty())
            continue;
        std::string name = upper(part);
        if (part != "." && part != ".." && list_dos_directory(dir, entries))
            if (const DosEntry* e = find_entry_by_host(entries, part))
                name = e->dos_name;
        dos += "\\" + name;
        dir += part + "/";
    }
    if (dos == "C:" || (!host_path.empty() && host_path.back() == '/'))
        dos += "\\";
    return dos;
}
