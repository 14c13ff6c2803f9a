// Host files and directories through POSIX calls.
#include "platform/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t CURRENT_DIRECTORY_MAX = 4096; // longest current directory told, NUL counted
constexpr size_t TEMPORARY_PATH_SIZE = 4096;   // longest temporary file's path kept, NUL counted
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];
constexpr mode_t PERMISSION_BITS = 07777;
constexpr int OPEN_FLAGS[] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDWR | O_CREAT | O_TRUNC};
constexpr int SEEK_WHENCE[] = {SEEK_SET, SEEK_CUR, SEEK_END};

HostError error_kind(int error)
{
    switch (error) {
    case ENOENT: return HOST_NOT_FOUND;
    case ENOTDIR: return HOST_NOT_DIRECTORY;
    case EMFILE:
    case ENFILE: return HOST_TOO_MANY_FILES;
    case EROFS: return HOST_READ_ONLY_MEDIUM;
    case EIO: return HOST_IO_ERROR;
    case ENOSPC:
    case EDQUOT: return HOST_DISK_FULL;
    case EEXIST: return HOST_EXISTS;
    default: return HOST_DENIED;
    }
}

// The temporary files under way, read by the signal handler: a slot's path is written before
// the slot is marked in use, and the mark goes before the path may change.
struct TemporaryFiles {
    char paths[TEMPORARY_FILES_MAX][TEMPORARY_PATH_SIZE];
    volatile std::sig_atomic_t in_use[TEMPORARY_FILES_MAX];
};

TemporaryFiles temporaries;
struct sigaction previous_actions[ENDING_SIGNAL_COUNT];
bool signals_guarded = false;
bool commits_deferred = false; // a converter's run: the converter syncs the batch
int last_write_error = 0;      // errno of the last write, close or sync that failed

// Notes the failure of a write, close or sync for host_write_error.
HostError write_failed(int error)
{
    last_write_error = error;
    return error_kind(error);
}

int free_temporary_slot()
{
    for (int slot = 0; slot < TEMPORARY_FILES_MAX; ++slot)
        if (!temporaries.in_use[slot])
            return slot;
    return -1;
}

void forget_temporary(const std::string& path)
{
    for (int slot = 0; slot < TEMPORARY_FILES_MAX; ++slot)
        if (temporaries.in_use[slot] && path == temporaries.paths[slot])
            temporaries.in_use[slot] = 0;
}

// Deletes the temporary files, then lets the signal take the course it had before.
extern "C" void delete_temporaries_and_resignal(int signal_number)
{
    for (int slot = 0; slot < TEMPORARY_FILES_MAX; ++slot)
        if (temporaries.in_use[slot])
            unlink(temporaries.paths[slot]);
    for (size_t i = 0; i < ENDING_SIGNAL_COUNT; ++i)
        if (ENDING_SIGNALS[i] == signal_number)
            sigaction(signal_number, &previous_actions[i], nullptr);
    raise(signal_number); // held back until this handler returns
}

HostEntryKind entry_kind(mode_t mode)
{
    if (S_ISREG(mode))
        return HOST_ENTRY_FILE;
    if (S_ISLNK(mode))
        return HOST_ENTRY_LINK;
    return S_ISDIR(mode) ? HOST_ENTRY_DIRECTORY : HOST_ENTRY_OTHER;
}

void fill_info(const struct stat& st, HostFileInfo& info)
{
    info.kind = entry_kind(st.st_mode);
    info.writable = (st.st_mode & S_IWUSR) != 0;
    info.size = uint64_t(std::max<off_t>(st.st_size, 0));
    struct tm parts;
    localtime_r(&st.st_mtime, &parts);
    host_time_from_parts(info.modified, parts, 0);
}

bool is_directory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

HostFile host_standard_stream(int stream)
{
    return stream;
}

HostError host_open_file(const std::string& path, HostOpenMode mode, HostFile& file)
{
    // A host device or pipe could wait for ever on its open or its first read: the file is
    // opened without waiting, looked at, and only a plain file is turned back to waiting reads
    // and writes.
    int fd = open(path.c_str(), OPEN_FLAGS[mode] | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return error_kind(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return HOST_DENIED;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file = fd;
    return HOST_OK;
}

HostError host_close_file(HostFile file)
{
    return close(file) == 0 ? HOST_OK : write_failed(errno);
}

HostError host_read_file(HostFile file, uint8_t* to, uint32_t count, uint32_t& done)
{
    done = 0;
    while (done < count) {
        ssize_t got = read(file, to + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return error_kind(errno);
        if (got == 0)
            break;
        done += uint32_t(got);
    }
    return HOST_OK;
}

HostError host_write_file(HostFile file, const uint8_t* from, uint32_t count, uint32_t& done)
{
    done = 0;
    while (done < count) {
        ssize_t put = write(file, from + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return write_failed(errno);
        if (put == 0)
            return write_failed(ENOSPC);
        done += uint32_t(put);
    }
    return HOST_OK;
}

void host_write_standard_output(const char* text, size_t count)
{
    std::fflush(stdout);
    uint32_t done = 0;
    host_write_file(host_standard_stream(STDOUT_FILENO), reinterpret_cast<const uint8_t*>(text),
                    uint32_t(count), done);
}

HostError host_truncate_file(HostFile file)
{
    off_t here = lseek(file, 0, SEEK_CUR);
    if (here >= 0 && ftruncate(file, here) != 0)
        return error_kind(errno);
    return HOST_OK;
}

int64_t host_seek_file(HostFile file, int32_t offset, HostSeekOrigin origin)
{
    return lseek(file, offset, SEEK_WHENCE[origin]);
}

HostError host_set_read_only(HostFile file)
{
    return fchmod(file, 0444) == 0 ? HOST_OK : error_kind(errno);
}

HostError host_delete_file(const std::string& path)
{
    if (unlink(path.c_str()) != 0)
        return error_kind(errno);
    forget_temporary(path);
    return HOST_OK;
}

HostError host_create_temporary_file(const std::string& path, HostFile& file)
{
    const int slot = free_temporary_slot();
    if (slot < 0)
        return HOST_TOO_MANY_FILES;
    if (path.size() >= TEMPORARY_PATH_SIZE)
        return HOST_DENIED;
    // The file is made before it is noted: a signal in between leaves it, but never deletes a
    // file of that name that was there before.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return error_kind(errno);
    std::memcpy(temporaries.paths[slot], path.c_str(), path.size() + 1);
    temporaries.in_use[slot] = 1;
    file = fd;
    return HOST_OK;
}

HostError host_rename_file(const std::string& from, const std::string& to, bool replace)
{
    struct stat existing;
    const bool taken = lstat(to.c_str(), &existing) == 0;
    if (taken && !replace)
        return HOST_EXISTS;
    if (taken && S_ISREG(existing.st_mode) &&
        chmod(from.c_str(), existing.st_mode & PERMISSION_BITS) != 0)
        return error_kind(errno);
    if (rename(from.c_str(), to.c_str()) != 0)
        return error_kind(errno);
    forget_temporary(from);
    return HOST_OK;
}

void host_forget_temporary_files()
{
    for (int slot = 0; slot < TEMPORARY_FILES_MAX; ++slot)
        temporaries.in_use[slot] = 0;
}

HostError host_commit_file(HostFile file)
{
    if (commits_deferred)
        return HOST_OK;
    return fsync(file) == 0 ? HOST_OK : write_failed(errno);
}

void host_defer_commits()
{
    commits_deferred = true;
}

int host_write_error()
{
    return last_write_error;
}

void host_guard_file_signals()
{
    if (signals_guarded)
        return;
    signals_guarded = true;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
    for (size_t i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
        sigaction(ENDING_SIGNALS[i], nullptr, &previous_actions[i]);
        if (previous_actions[i].sa_handler == SIG_IGN) // run under nohup, say: stays ignored
            continue;
        struct sigaction action = {};
        action.sa_handler = delete_temporaries_and_resignal;
        sigemptyset(&action.sa_mask);
        sigaction(ENDING_SIGNALS[i], &action, nullptr);
    }
}

bool host_file_info(const std::string& path, HostFileInfo& info)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    fill_info(st, info);
    return true;
}

bool host_entry_info(const std::string& path, HostFileInfo& info)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    fill_info(st, info);
    return true;
}

bool host_list_directory(const std::string& dir, std::vector<HostDirEntry>& entries)
{
    entries.clear();
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return false;
    std::string folder = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    // The kind readdir gives spares a stat of each name; a link, or a file system that gives
    // no kind, is looked up.
    while (dirent* d = readdir(listing)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        HostDirEntry e;
        e.name = d->d_name;
        if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK)
            e.directory = is_directory(folder + e.name);
        else
            e.directory = d->d_type == DT_DIR;
        entries.push_back(e);
    }
    closedir(listing);
    return true;
}

bool host_current_directory(std::string& dir)
{
    char cwd[CURRENT_DIRECTORY_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return false;
    dir = cwd;
    return true;
}
