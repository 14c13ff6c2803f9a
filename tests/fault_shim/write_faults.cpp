// A library preloaded into lumo by the fault tests: it makes the writes into one directory fail
// or be interrupted the way a disk or the user can. Set in the environment:
//   LUMO_FAULT_DIR   the directory whose files are hit (an absolute path; "DIR/*": the files
//                    of every subdirectory of DIR)
//   LUMO_FAULT       enospc, eio or efbig: that write and every later one there fails with the
//                    error, as a disk stays full; sigint, sigterm, sighup or sigkill: the signal
//                    is raised once, just before that write goes ahead; close_eio: the first
//                    close of a file written there closes it and reports EIO
//   LUMO_FAULT_AT    which write there the fault comes at, counting from 1
//   LUMO_FAULT_MARK  a file made when the fault comes, so that a test knows it came mid-save
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int TRACKED_FILES = 1024; // descriptors below this are told apart when written

struct FaultPlan {
    bool read = false;
    const char* dir = nullptr;
    size_t dir_length = 0;
    const char* fault = "";
    long at = 1;
    const char* mark = nullptr;
    long writes = 0; // writes into the directory so far
    bool fired = false;
    bool written[TRACKED_FILES] = {};
};

FaultPlan plan;

using WriteCall = ssize_t (*)(int, const void*, size_t);
using PwriteCall = ssize_t (*)(int, const void*, size_t, off_t);
using CloseCall = int (*)(int);

template <typename Call> Call next_call(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

void read_plan()
{
    if (plan.read)
        return;
    plan.read = true;
    plan.dir = std::getenv("LUMO_FAULT_DIR");
    plan.dir_length = plan.dir ? std::strlen(plan.dir) : 0;
    if (const char* fault = std::getenv("LUMO_FAULT"))
        plan.fault = fault;
    if (const char* at = std::getenv("LUMO_FAULT_AT"))
        plan.at = std::strtol(at, nullptr, 10);
    plan.mark = std::getenv("LUMO_FAULT_MARK");
}

// True for a descriptor of a file inside the directory, not of its subdirectories' files. A
// directory given as "DIR/*" stands for each subdirectory of DIR, whatever its name (the
// scratch directories the converter makes).
bool in_fault_dir(int fd)
{
    read_plan();
    if (plan.dir_length == 0)
        return false;
    char link[64];
    char path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const bool any_subdir =
        plan.dir_length >= 2 && std::strcmp(plan.dir + plan.dir_length - 2, "/*") == 0;
    const size_t prefix = any_subdir ? plan.dir_length - 1 : plan.dir_length;
    if (std::strncmp(path, plan.dir, prefix) != 0 || (!any_subdir && path[prefix] != '/'))
        return false;
    const char* name = path + prefix + (any_subdir ? 0 : 1);
    if (any_subdir) {
        name = std::strchr(name, '/');
        if (name == nullptr || name == path + prefix)
            return false;
        ++name;
    }
    return std::strchr(name, '/') == nullptr;
}

void note_fired()
{
    if (plan.fired)
        return;
    plan.fired = true;
    if (plan.mark) {
        const int fd = open(plan.mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            next_call<CloseCall>("close")(fd);
    }
}

int signal_named(const char* name)
{
    if (std::strcmp(name, "sigint") == 0)
        return SIGINT;
    if (std::strcmp(name, "sigterm") == 0)
        return SIGTERM;
    if (std::strcmp(name, "sighup") == 0)
        return SIGHUP;
    return std::strcmp(name, "sigkill") == 0 ? SIGKILL : 0;
}

int error_named(const char* name)
{
    if (std::strcmp(name, "enospc") == 0)
        return ENOSPC;
    if (std::strcmp(name, "eio") == 0)
        return EIO;
    return std::strcmp(name, "efbig") == 0 ? EFBIG : 0;
}

// Whether the write about to be made into fd fails, with errno set; a signal is raised here.
bool write_fails(int fd)
{
    if (!in_fault_dir(fd))
        return false;
    if (fd >= 0 && fd < TRACKED_FILES)
        plan.written[fd] = true;
    if (++plan.writes < plan.at)
        return false;
    if (const int error = error_named(plan.fault)) {
        note_fired();
        errno = error;
        return true;
    }
    if (const int signal_number = signal_named(plan.fault)) {
        if (!plan.fired) {
            note_fired();
            kill(getpid(), signal_number);
        }
    }
    return false;
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t count)
{
    if (write_fails(fd))
        return -1;
    return next_call<WriteCall>("write")(fd, data, count);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t count, off_t offset)
{
    if (write_fails(fd))
        return -1;
    return next_call<PwriteCall>("pwrite")(fd, data, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t count, off_t offset)
{
    if (write_fails(fd))
        return -1;
    return next_call<PwriteCall>("pwrite64")(fd, data, count, offset);
}

extern "C" int close(int fd)
{
    read_plan();
    const bool hit = std::strcmp(plan.fault, "close_eio") == 0 && !plan.fired && fd >= 0 &&
                     fd < TRACKED_FILES && plan.written[fd] && in_fault_dir(fd);
    if (fd >= 0 && fd < TRACKED_FILES)
        plan.written[fd] = false;
    const int result = next_call<CloseCall>("close")(fd);
    if (!hit)
        return result;
    note_fired();
    errno = EIO;
    return -1;
}
