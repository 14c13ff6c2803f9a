// File handles and directory searches. Handles 0-4 are DOS's standard ones: 0-2 are the host's
// standard streams, 3 (AUX) and 4 (PRN) read nothing and swallow what is written.
#include "platform/dos_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/dos_vectors.h"
#include "platform/host/host_files.h"

namespace {

constexpr int STANDARD_STREAMS = 3;
constexpr int MAX_SEARCHES = 8; // searches under way at once; the oldest gives way
// Stored in the first reserved byte of a DTA by dos_find_first; deliver_next refuses a DTA without
// it.
constexpr uint8_t SEARCH_MARK = 0x4C;
constexpr uint8_t ATTR_READ_ONLY = 0x01;
constexpr uint8_t ATTR_HIDDEN = 0x02;
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr uint8_t ATTR_ARCHIVE = 0x20;
constexpr uint8_t SEEK_ORIGINS = 3;
// Indexed by the AL value of the seek call, so the order is fixed: 0 start, 1 current position, 2
// end.
constexpr HostSeekOrigin SEEK_ORIGIN[SEEK_ORIGINS] = {HOST_SEEK_START, HOST_SEEK_CURRENT,
                                                      HOST_SEEK_END};
constexpr uint8_t OPEN_MODES = 3;
// Indexed by the access bits of the open call, so the order is fixed: 0 read, 1 write, 2 both.
constexpr HostOpenMode OPEN_MODE[OPEN_MODES] = {HOST_OPEN_READ, HOST_OPEN_WRITE,
                                                HOST_OPEN_READ_WRITE};
constexpr uint16_t DOS_FIRST_YEAR = 1980;
constexpr size_t TEMPORARY_NAME_LENGTH = 8; // eight hex digits, no extension
constexpr int TEMPORARY_NAME_TRIES = 1000;  // names tried before DOS gives up

// The open flag is separate from the host file because AUX and PRN are open without one. Code that
// has found a handle open must still test for NO_HOST_FILE before it calls the host.
struct OpenFile {
    bool open = false;
    HostFile file = NO_HOST_FILE; // none for AUX and PRN
};

// One search result, with its attribute, time and size as they were when dos_find_first ran.
struct FoundFile {
    std::string dos_name;
    uint8_t attribute;
    uint16_t time, date;
    uint32_t size;
};

// The full result list of one dos_find_first. The serial ties a DTA to its list: when the slot is
// reused the serial changes, and a DTA of the former search gets "no more files" instead of
// somebody else's results.
struct Search {
    uint32_t serial = 0; // 0: slot unused
    std::vector<FoundFile> found;
};

// All state of the file services, so that one assignment resets it. dta points either at
// default_dta or at memory of the program, and next_serial starts at 1 because serial 0 marks an
// unused slot.
struct DosFiles {
    OpenFile handles[MAX_OPEN_FILES];
    DiskTransferArea default_dta{};
    DiskTransferArea* dta = nullptr;
    Search searches[MAX_SEARCHES];
    uint32_t next_serial = 1;
    uint32_t next_temporary_number = 1;
};

DosFiles files;

// What a failed host call means to DOS. A read-only medium and an I/O error are critical
// errors; everything else is an error code for the program.
uint16_t dos_error(HostError error, CriticalError kind)
{
    // The first two cases have neither break nor return: they rely on enter_critical_error not
    // coming back, or control would fall into the case below. A read-only medium is reported as
    // write-protected whatever kind says.
    switch (error) {
    case HOST_READ_ONLY_MEDIUM: enter_critical_error(CRITICAL_WRITE_PROTECTED);
    case HOST_IO_ERROR: enter_critical_error(kind);
    case HOST_NOT_FOUND: return DOS_ERROR_FILE_NOT_FOUND;
    case HOST_NOT_DIRECTORY: return DOS_ERROR_PATH_NOT_FOUND;
    case HOST_TOO_MANY_FILES: return DOS_ERROR_TOO_MANY_FILES;
    default: return DOS_ERROR_ACCESS_DENIED;
    }
}

// Gives null for a number out of range and for a closed handle, which callers report as a bad
// handle. The standard handles pass like any other.
OpenFile* handle_file(uint16_t handle)
{
    if (handle >= MAX_OPEN_FILES || !files.handles[handle].open)
        return nullptr;
    return &files.handles[handle];
}

// The lowest free number is taken, and the search starts above the standard handles, so those are
// never given out. -1 means the table is full.
int free_handle()
{
    for (int h = FIRST_FILE_HANDLE; h < MAX_OPEN_FILES; ++h)
        if (!files.handles[h].open)
            return h;
    return -1;
}

// Only plain files are DOS files: a host device or pipe is refused like a directory.
void open_host(Regs& r, const std::string& path, HostOpenMode mode)
{
    // The slot is found before the host is asked, so a full table neither opens nor creates a host
    // file that no handle would own.
    int handle = free_handle();
    if (handle < 0)
        return dos_fail(r, DOS_ERROR_TOO_MANY_FILES);
    HostFile file = NO_HOST_FILE;
    if (HostError error = host_open_file(path, mode, file))
        return dos_fail(r, dos_error(error, CRITICAL_READ_FAULT));
    files.handles[handle] = OpenFile{true, file};
    dos_succeed(r, uint16_t(handle));
}

// DOS keeps 8 characters of a name and 3 of its extension; wildcards and illegal characters
// make the name invalid. Returns the name to create, or empty.
std::string creatable_name(const std::string& last)
{
    // The split is at the first dot: "PICTURES1.JPEG" becomes "PICTURES.JPE". Without a dot, find
    // returns npos and the minimum is simply 8.
    size_t dot = last.find('.');
    std::string stem = last.substr(0, std::min<size_t>(dot, 8));
    std::string name = stem;
    if (dot != std::string::npos)
        name += "." + last.substr(dot + 1, 3);
    return valid_short_name(name) ? name : std::string();
}

void pack_time(const HostTime& t, uint16_t& dos_time, uint16_t& dos_date)
{
    // The year field counts from 1980 and cannot go below zero, so earlier times become midnight
    // on 1 January 1980.
    if (t.year < DOS_FIRST_YEAR) {
        dos_time = 0;
        dos_date = 1 << 5 | 1;
        return;
    }
    // The hour sits above bit 11, the minute above bit 5, and seconds are stored halved: 13:45:30
    // packs to 6DAFh. In the date the year sits above bit 9 and the month above bit 5: 15 June
    // 1995 packs to 1ECFh.
    dos_time = uint16_t(t.hour << 11 | t.minute << 5 | t.second / 2);
    dos_date = uint16_t((t.year - DOS_FIRST_YEAR) << 9 | t.month << 5 | t.day);
}

bool describe(const std::string& dir, const DosEntry& e, uint16_t wanted, FoundFile& found)
{
    HostFileInfo info;
    // The two strings are joined as they are, so dir must already end in its separator.
    if (!host_file_info(dir + e.host_name, info))
        return false;
    bool directory = info.kind == HOST_ENTRY_DIRECTORY;
    // Plain files are listed whatever was asked; directories only when the wanted mask names them,
    // and other kinds not at all. Hidden entries need their own bit below.
    if (info.kind != HOST_ENTRY_FILE && !(directory && (wanted & ATTR_DIRECTORY)))
        return false;
    if (e.hidden && !(wanted & ATTR_HIDDEN))
        return false;
    found.dos_name = e.dos_name;
    found.attribute = directory ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    if (!info.writable)
        found.attribute |= ATTR_READ_ONLY;
    if (e.hidden)
        found.attribute |= ATTR_HIDDEN;
    // The DTA has 32 bits for the size, so a larger file shows as FFFFFFFFh instead of a wrapped
    // small number.
    found.size = directory ? 0 : uint32_t(std::min<uint64_t>(info.size, 0xFFFFFFFF));
    pack_time(info.modified, found.time, found.date);
    return true;
}

// Puts the next file of the search named in the DTA into the DTA.
uint16_t deliver_next(DiskTransferArea& dta)
{
    // Layout of the reserved bytes: 0 the mark, 1 the slot, 2-5 the serial, 6-9 the index of the
    // next result. memcpy is used because the numbers need not be aligned there.
    uint8_t slot = dta.reserved[1];
    uint32_t serial, index;
    std::memcpy(&serial, &dta.reserved[2], sizeof serial);
    std::memcpy(&index, &dta.reserved[6], sizeof index);
    // The DTA is the program's memory and may hold anything, so the slot is checked against the
    // table before it is used as an index. The order of these tests matters.
    if (dta.reserved[0] != SEARCH_MARK || slot >= MAX_SEARCHES ||
        files.searches[slot].serial != serial || serial == 0)
        return DOS_ERROR_NO_MORE_FILES;
    const Search& search = files.searches[slot];
    if (index >= search.found.size())
        return DOS_ERROR_NO_MORE_FILES;
    const FoundFile& f = search.found[index];
    dta.attribute = f.attribute;
    dta.time = f.time;
    dta.date = f.date;
    dta.size = f.size;
    // Clearing the whole field and copying at most one byte less than its size keeps the name
    // zero-terminated.
    std::memset(dta.name, 0, sizeof dta.name);
    std::memcpy(dta.name, f.dos_name.data(), std::min(f.dos_name.size(), sizeof dta.name - 1));
    // The position goes back into the DTA, not into the Search, so a program that copies its DTA
    // can continue from either copy.
    ++index;
    std::memcpy(&dta.reserved[6], &index, sizeof index);
    return 0;
}

} // namespace

void reset_dos_files()
{
    // Host files must be closed before the table is overwritten below, which would lose them. The
    // standard streams are left open.
    for (int h = FIRST_FILE_HANDLE; h < MAX_OPEN_FILES; ++h)
        if (files.handles[h].open)
            host_close_file(files.handles[h].file);
    files = DosFiles{};
    for (int h = 0; h < FIRST_FILE_HANDLE; ++h)
        files.handles[h] =
            OpenFile{true, h < STANDARD_STREAMS ? host_standard_stream(h) : NO_HOST_FILE};
    // The assignment above left dta null, and dos_find_first and dos_find_next dereference it
    // without a test.
    files.dta = &files.default_dta;
    host_forget_temporary_files();
}

void dos_open(Regs& r)
{
    ResolvedPath path;
    if (uint16_t error = resolve_dos_path(static_cast<const char*>(r.data), path))
        return dos_fail(r, error);
    // Only the low three bits choose the access; the others are ignored, so AL = 42h opens for
    // reading and writing. Values 3 to 7 are refused before they can index OPEN_MODE.
    uint8_t mode = low_byte(r.ax) & 0x07;
    if (mode >= OPEN_MODES)
        return dos_fail(r, DOS_ERROR_BAD_ACCESS_CODE);
    if (path.host_name.empty())
        return dos_fail(r, DOS_ERROR_FILE_NOT_FOUND);
    if (path.is_directory)
        return dos_fail(r, DOS_ERROR_ACCESS_DENIED);
    open_host(r, path.host_path(), OPEN_MODE[mode]);
}

void dos_create(Regs& r)
{
    ResolvedPath path;
    if (uint16_t error = resolve_dos_path(static_cast<const char*>(r.data), path))
        return dos_fail(r, error);
    if (path.is_directory)
        return dos_fail(r, DOS_ERROR_ACCESS_DENIED);
    // An existing file is created over under its own host name; only a name without a match in the
    // directory is cut to DOS length and checked.
    if (path.host_name.empty()) {
        path.last = creatable_name(path.last);
        if (path.last.empty())
            return dos_fail(r, DOS_ERROR_PATH_NOT_FOUND);
    }
    open_host(r, path.host_path(), HOST_OPEN_CREATE);
    // AX holds the new handle only when the carry is clear, otherwise an error code, so the carry
    // is tested before AX is used as an index.
    if (!r.carry && (r.cx & ATTR_READ_ONLY))
        host_set_read_only(files.handles[r.ax].file);
}

void dos_close(Regs& r)
{
    OpenFile* f = handle_file(r.bx);
    if (f == nullptr)
        return dos_fail(r, DOS_ERROR_BAD_HANDLE);
    // Closing a standard handle reports success but leaves it open, so later output through it
    // still works.
    if (r.bx >= FIRST_FILE_HANDLE) {
        // The slot is released before the result is examined, so the handle is free again even
        // when a failed close ends in the critical error handler.
        HostError result = host_close_file(f->file);
        *f = OpenFile{};
        if (result == HOST_IO_ERROR)
            enter_critical_error(CRITICAL_WRITE_FAULT);
    }
    dos_succeed(r, 0);
}

void dos_read(Regs& r)
{
    OpenFile* f = handle_file(r.bx);
    if (f == nullptr)
        return dos_fail(r, DOS_ERROR_BAD_HANDLE);
    if (f->file == NO_HOST_FILE)
        return dos_succeed(r, 0);
    uint32_t done = 0;
    HostError error = host_read_file(f->file, static_cast<uint8_t*>(r.data), r.cx, done);
    // An error counts only when nothing was read. After a partial read the program gets the short
    // count, and the count fits AX because CX limited it.
    if (error != HOST_OK && done == 0)
        return dos_fail(r, dos_error(error, CRITICAL_READ_FAULT));
    dos_succeed(r, uint16_t(done));
}

void dos_write(Regs& r)
{
    OpenFile* f = handle_file(r.bx);
    if (f == nullptr)
        return dos_fail(r, DOS_ERROR_BAD_HANDLE);
    if (f->file == NO_HOST_FILE)
        return dos_succeed(r, r.cx);
    // AUX and PRN have returned above, so the truncation below always has a host file to work on.
    if (r.cx == 0) { // DOS sets the file's end at the current position
        if (HostError error = host_truncate_file(f->file))
            return dos_fail(r, dos_error(error, CRITICAL_WRITE_FAULT));
        return dos_succeed(r, 0);
    }
    uint32_t done = 0;
    HostError error = host_write_file(f->file, static_cast<const uint8_t*>(r.data), r.cx, done);
    // A full disk is no error: DOS reports the bytes that went.
    if (error != HOST_OK && error != HOST_DISK_FULL && done == 0)
        return dos_fail(r, dos_error(error, CRITICAL_WRITE_FAULT));
    dos_succeed(r, uint16_t(done));
}

void dos_delete(Regs& r)
{
    ResolvedPath path;
    if (uint16_t error = resolve_dos_path(static_cast<const char*>(r.data), path))
        return dos_fail(r, error);
    if (path.host_name.empty())
        return dos_fail(r, DOS_ERROR_FILE_NOT_FOUND);
    if (path.is_directory)
        return dos_fail(r, DOS_ERROR_ACCESS_DENIED);
    if (HostError error = host_delete_file(path.host_path()))
        return dos_fail(r, dos_error(error, CRITICAL_WRITE_FAULT));
    dos_succeed(r, 0);
}

void dos_seek(Regs& r)
{
    OpenFile* f = handle_file(r.bx);
    if (f == nullptr)
        return dos_fail(r, DOS_ERROR_BAD_HANDLE);
    uint8_t origin = low_byte(r.ax);
    if (origin >= SEEK_ORIGINS)
        return dos_fail(r, DOS_ERROR_BAD_FUNCTION);
    // CX:DX is one signed number: FFFFh:FFF0h means 16 bytes back from the origin.
    int32_t offset = int32_t(uint32_t(r.cx) << 16 | r.dx);
    int64_t position =
        f->file == NO_HOST_FILE ? 0 : host_seek_file(f->file, offset, SEEK_ORIGIN[origin]);
    if (position < 0)
        return dos_fail(r, DOS_ERROR_BAD_FUNCTION);
    // The new position returns split over DX:AX: 70000 gives DX = 1 and AX = 4464.
    r.dx = uint16_t(uint32_t(position) >> 16);
    dos_succeed(r, uint16_t(position));
}

void dos_set_dta(Regs& r)
{
    // Only the pointer is kept, so the program's block must stay valid until another DTA is set.
    // Null goes back to the built-in one.
    files.dta = r.data ? static_cast<DiskTransferArea*>(r.data) : &files.default_dta;
}

void dos_get_dta(Regs& r)
{
    r.data = files.dta;
}

void dos_find_first(Regs& r)
{
    ResolvedPath path;
    if (uint16_t error = resolve_dos_path(static_cast<const char*>(r.data), path))
        return dos_fail(r, error);
    std::vector<DosEntry> entries;
    if (path.last.empty() || !list_dos_directory(path.directory, entries))
        return dos_fail(r, DOS_ERROR_FILE_NOT_FOUND);

    uint32_t serial = files.next_serial++;
    // Serials walk through the slots in turn: search 1 uses slot 1, search 8 slot 0, and search 9
    // takes slot 1 from search 1.
    uint8_t slot = uint8_t(serial % MAX_SEARCHES);
    Search& search = files.searches[slot];
    search = Search{serial, {}};
    for (const DosEntry& e : entries) {
        FoundFile found;
        // Matches are gathered in full before the first is delivered, so files created or deleted
        // between find-next calls do not shift the list.
        if (dos_wildcard_match(path.last, e.dos_name) && describe(path.directory, e, r.cx, found))
            search.found.push_back(found);
    }
    DiskTransferArea& dta = *files.dta;
    // Clearing these bytes also sets the next index to 0, where deliver_next starts.
    std::memset(dta.reserved, 0, sizeof dta.reserved);
    dta.reserved[0] = SEARCH_MARK;
    dta.reserved[1] = slot;
    std::memcpy(&dta.reserved[2], &serial, sizeof serial);
    // deliver_next reports an empty list as "no more files"; the first call turns that into "file
    // not found".
    if (deliver_next(dta) != 0)
        return dos_fail(r, DOS_ERROR_FILE_NOT_FOUND);
    dos_succeed(r, 0);
}

void dos_find_next(Regs& r)
{
    if (uint16_t error = deliver_next(*files.dta))
        return dos_fail(r, error);
    dos_succeed(r, 0);
}

void dos_attributes(Regs& r)
{
    if (low_byte(r.ax) != 0) // only reading them
        return dos_fail(r, DOS_ERROR_BAD_FUNCTION);
    ResolvedPath path;
    if (uint16_t error = resolve_dos_path(static_cast<const char*>(r.data), path))
        return dos_fail(r, error);
    if (path.host_name.empty())
        return dos_fail(r, DOS_ERROR_FILE_NOT_FOUND);
    // A link counts as what it leads to; one that leads nowhere is a file all the same.
    HostFileInfo info;
    if (!host_file_info(path.host_path(), info) && !host_entry_info(path.host_path(), info))
        return dos_fail(r, DOS_ERROR_FILE_NOT_FOUND);
    if (info.kind == HOST_ENTRY_OTHER)
        return dos_fail(r, DOS_ERROR_ACCESS_DENIED);
    uint16_t attribute = info.kind == HOST_ENTRY_DIRECTORY ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    // The kind is still a link only when its target could not be examined, and then its own
    // writable flag is not taken as read-only.
    if (info.kind != HOST_ENTRY_LINK && !info.writable)
        attribute |= ATTR_READ_ONLY;
    if (path.host_name[0] == '.')
        attribute |= ATTR_HIDDEN;
    r.cx = attribute;
    dos_succeed(r, attribute);
}

void dos_rename(Regs& r)
{
    const uint8_t mode = low_byte(r.ax);
    if (mode > 1)
        return dos_fail(r, DOS_ERROR_BAD_FUNCTION);
    // AL = 0 refuses a target that exists; AL = 1 may replace it.
    const bool replace = mode == 1;
    ResolvedPath from, to;
    if (uint16_t error = resolve_dos_path(static_cast<const char*>(r.data), from))
        return dos_fail(r, error);
    if (uint16_t error = resolve_dos_path(static_cast<const char*>(r.es_di_data), to))
        return dos_fail(r, error);
    if (from.host_name.empty())
        return dos_fail(r, DOS_ERROR_FILE_NOT_FOUND);
    if (from.is_directory || to.is_directory)
        return dos_fail(r, DOS_ERROR_ACCESS_DENIED);
    if (to.host_name.empty()) {
        to.last = creatable_name(to.last);
        if (to.last.empty())
            return dos_fail(r, DOS_ERROR_PATH_NOT_FOUND);
    } else {
        HostFileInfo info;
        // Even with replace, the target must be a link or a writable plain file. The entry itself
        // is examined here, not what a link leads to.
        if (!replace || !host_entry_info(to.host_path(), info) ||
            info.kind == HOST_ENTRY_DIRECTORY || info.kind == HOST_ENTRY_OTHER ||
            (info.kind == HOST_ENTRY_FILE && !info.writable))
            return dos_fail(r, DOS_ERROR_ACCESS_DENIED);
    }
    if (HostError error = host_rename_file(from.host_path(), to.host_path(), replace))
        return dos_fail(r, dos_error(error, CRITICAL_WRITE_FAULT));
    dos_succeed(r, 0);
}

void dos_create_temporary(Regs& r)
{
    char* path = static_cast<char*>(r.data);
    const size_t length = strnlen(path, DOS_PATH_MAX + 1);
    // The name is appended in the caller's buffer, which therefore needs room for nine bytes after
    // the directory: eight digits and the terminator.
    if (length + TEMPORARY_NAME_LENGTH > DOS_PATH_MAX)
        return dos_fail(r, DOS_ERROR_PATH_NOT_FOUND);
    const std::string directory(path, length);
    // The name follows the directory directly, so the text must end in a separator or a drive
    // colon. An empty string is accepted too.
    if (length > 0 && std::strchr("\\/:", directory.back()) == nullptr)
        return dos_fail(r, DOS_ERROR_PATH_NOT_FOUND);
    const int handle = free_handle();
    if (handle < 0)
        return dos_fail(r, DOS_ERROR_TOO_MANY_FILES);
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        char name[TEMPORARY_NAME_LENGTH + 1];
        // The counter runs on across calls, so names already tried do not come round again at each
        // call: 00000001, then 00000002, up to 0000000A for the tenth.
        std::snprintf(name, sizeof name, "%08X", unsigned(files.next_temporary_number++));
        ResolvedPath candidate;
        if (uint16_t error = resolve_dos_path((directory + name).c_str(), candidate))
            return dos_fail(r, error);
        if (!candidate.host_name.empty()) // a DOS name of the directory already
            continue;
        HostFile file = NO_HOST_FILE;
        HostError error = host_create_temporary_file(candidate.host_path(), file);
        // The host can still find the name taken after the directory check above; that costs one
        // try, while any other failure ends the call.
        if (error == HOST_EXISTS)
            continue;
        if (error != HOST_OK)
            return dos_fail(r, dos_error(error, CRITICAL_WRITE_FAULT));
        files.handles[handle] = OpenFile{true, file};
        // The caller's path changes only on success, and sizeof name includes the terminator.
        std::memcpy(path + length, name, sizeof name);
        return dos_succeed(r, uint16_t(handle));
    }
    dos_fail(r, DOS_ERROR_ACCESS_DENIED);
}

void dos_commit(Regs& r)
{
    OpenFile* f = handle_file(r.bx);
    if (f == nullptr)
        return dos_fail(r, DOS_ERROR_BAD_HANDLE);
    // Standard handles skip the host and report success.
    if (r.bx >= FIRST_FILE_HANDLE && f->file != NO_HOST_FILE) {
        if (HostError error = host_commit_file(f->file))
            return dos_fail(r, dos_error(error, CRITICAL_WRITE_FAULT));
    }
    dos_succeed(r, 0);
}
