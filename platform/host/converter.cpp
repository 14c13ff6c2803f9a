// The converter. It first reads each picture's blocks itself (gif_scan.h) and picks the mode that
// holds it whole; what it knows of the program it drives (that mode choice, the keys of the menu
// and of each save, the run's command line) is in program_knowledge.h. Each picture then gets a
// scratch directory beside its output and a run of this same program in it, headless, from a key
// script of the menu's keys: the program lists only the picture, shows it, saves it into the empty
// scratch directory (so it never asks "exists. Change name?") and sends the mode it showed and its
// screen's text through a pipe. The converter makes a batch of finished pictures durable with one
// sync, then moves the files the program named into place, or leaves an existing one alone.
//
// A child process per picture is the fresh machine. The converter forks before any machine or
// program state exists, and the child goes on from start_machine with the command line of its
// one run, as if it had been started so: nothing of one run (the machine, the program's state,
// its exit through the run-time library) can reach the next, a picture that makes the program
// fail takes no other with it, and no run pays for loading the program again. Up to four runs
// go side by side, each in its own scratch directory; their files are placed and their lines
// printed in the order of the command line, so that the result is the same as one by one.
#include "platform/host/converter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/host/convert_options.h"
#include "platform/host/gif_scan.h"
#include "platform/host/host_files.h"
#include "platform/host/program_knowledge.h"

namespace {

constexpr int EXIT_ALL_WRITTEN = 0;
constexpr int EXIT_SOME_FAILED = 1;
constexpr int EXIT_SIGNALLED = 128;      // plus the signal's number, as a shell reports it
constexpr int EXIT_CHILD_FAILED = 127;   // a run that could not be set up
constexpr size_t PROGRESS_MIN_FILES = 5; // from this many files a terminal sees a progress line
constexpr int MAX_JOBS = 4;              // runs side by side
constexpr size_t QUEUE_PER_JOB = 2;      // pictures started ahead of the one whose line is next

constexpr size_t COMMIT_BATCH = 32; // finished pictures made durable by one sync
// Where a run's mode and screen text reach the converter: a pipe, read once the run has ended.
// A report is about 2 KB, far less than a pipe holds unread, so the run never waits on it.
constexpr int REPORT_FD = 3;
constexpr size_t REPORT_MAX = 1 << 16;
constexpr time_t UNLOCKED_SCRATCH_AGE = 60; // a scratch directory without its lock yet

// In a picture's scratch directory, the program's current directory, where its saves land:
// PICTURE_DIR holds the picture alone, so that the menu lists it alone and a GIF save of the
// same name is no clash; REPORT_DIR what the run leaves for the converter.
const char SCRATCH_TEMPLATE[] = ".lumo-save-XXXXXX";
const char PICTURE_DIR[] = "P";
const char PICTURE_DIR_DOS[] = "P\\";
const char REPORT_DIR[] = "R";
const char SCRATCH_PREFIX[] = ".lumo-save-";
const char SCRATCH_LOCK[] = "lock"; // held locked while the run that made it lives
const char REPORT_FILE[] = "/dev/fd/3";
const char PROGRAM_OUTPUT[] = "R/output.txt";

// One picture's run, from the argument to the files it left.
struct PictureRun {
    std::string argument;
    std::string host_path;     // absolute
    std::string dest_dir;      // host directory of the output, ends in "/"
    std::string shown_dir;     // how the output's directory is shown ("" or "pics/")
    std::string dos_name;      // the picture's name as the program sees it
    std::string scratch;       // ends in "/"
    int lock = -1;             // the scratch directory's lock, held while the run lives
    int report = -1;           // the read end of the run's report pipe
    std::string keys;          // the menu keys that choose the run's mode
    std::string format_keys;   // the save key and its answer
    bool larger_board = false; // the run gets LARGER_BOARD for the stored block
    std::string notes;         // said after the mode: a cut, a first frame, another board
};

volatile sig_atomic_t stop_signal = 0;

void note_stop(int signal_number)
{
    stop_signal = signal_number;
}

std::string size_text(uint32_t width, uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The mode a picture of that logical screen is shown in, as the menu keys of its run: the
// mode asked for, else the program's own choice where it holds the picture whole, else the
// smallest entry that does, of the block or of LARGER_BOARD. False with the reason when no
// mode holds it whole and --cut does not ask for what one holds.
bool choose_mode(const ConvertOptions& o, const ModeStructures& block, const GifScan& scan,
                 PictureRun& run, std::string& why)
{
    ModeChoice choice;
    choice.vga_table = o.table != TABLE_EGA;
    const ModeStructures* in_use = &block;
    int shown = o.mode_index;
    if (shown < 0)
        shown = program_selection(block, choice.vga_table, scan.width, scan.height);
    const ModeEntry* table = choice.vga_table ? block.vga_modes : block.ega_modes;
    if (o.mode_index >= 0 ||
        holds_whole(block, choice.vga_table, table[shown], scan.width, scan.height)) {
        choice.index = o.mode_index;
    } else {
        choice.index = smallest_whole_entry(block, choice.vga_table, scan.width, scan.height);
        if (choice.index < 0 && choice.vga_table) {
            choice.index = smallest_whole_entry(LARGER_BOARD, true, scan.width, scan.height);
            if (choice.index >= 0) {
                run.larger_board = true;
                in_use = &LARGER_BOARD;
                run.notes += std::string(" ") + LARGER_BOARD_NOTE;
            }
        }
        if (choice.index >= 0)
            shown = choice.index;
    }
    const ModeEntry& entry = (choice.vga_table ? in_use->vga_modes : in_use->ega_modes)[shown];
    if (!holds_whole(*in_use, choice.vga_table, entry, scan.width, scan.height)) {
        uint32_t lines = lines_held(*in_use, choice.vga_table, entry);
        if (!o.cut) {
            why = size_text(scan.width, scan.height) + " is larger than " +
                  (o.mode_index >= 0 ? "the mode " + entry_name(entry, choice.vga_table) + " holds"
                                     : std::string("any display holds"));
            return false;
        }
        run.notes += ", cut to " + size_text(std::min<uint32_t>(scan.width, entry.width),
                                             std::min<uint32_t>(scan.height, lines));
    }
    if (choice.index >= 0)
        run.keys = keys_for_entry(choice);
    else
        run.keys = choice.vga_table ? "" : "{F4}";
    return true;
}

// What the converter sees of the picture before its run: a logical screen with no pixels and a
// file that ends early are refused (the latter unless --cut), the run's mode is chosen, and an
// animation is noted, since the run saves its first frame.
bool plan_run(const ConvertOptions& o, const ModeStructures* block, PictureRun& run,
              std::string& why)
{
    GifScan scan;
    if (!scan_gif(run.host_path, scan)) {
        why = std::strerror(errno);
        return false;
    }
    run.keys = o.table == TABLE_EGA ? "{F4}" : "";
    if (!scan.is_gif || (o.gif87 && scan.gif89))
        return true; // the program's to refuse, in its own words
    if (scan.width == 0 || scan.height == 0) {
        why = "its logical screen is " + size_text(scan.width, scan.height) +
              ", which holds no picture";
        return false;
    }
    if (scan.ends_early) {
        if (!o.cut) {
            why = "the file ends before the picture does";
            return false;
        }
        run.notes += ", the file ends before the picture does";
    }
    if (block != nullptr && !choose_mode(o, *block, scan, run, why))
        return false;
    if (scan.animated)
        run.notes += ", first frame";
    return true;
}

std::string with_commas(unsigned long long n)
{
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

std::string read_text_file(const std::string& path)
{
    std::string text;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        text.append(chunk, got);
    std::fclose(in);
    return text;
}

std::string line_of(const std::string& text, int row)
{
    size_t start = 0;
    for (int r = 0; r < row && start != std::string::npos; ++r) {
        start = text.find('\n', start);
        if (start != std::string::npos)
            ++start;
    }
    if (start == std::string::npos || start >= text.size())
        return "";
    std::string line = text.substr(start, text.find('\n', start) - start);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// Removes the scratch directory, whatever the run left in it. A plain host listing: the DOS
// one would give names to every scratch directory and keep them for the rest of the batch.
void remove_tree(const std::string& dir)
{
    std::vector<HostDirEntry> entries;
    if (host_list_directory(dir, entries))
        for (const HostDirEntry& e : entries) {
            std::string path = dir + e.name;
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(path + "/");
            else
                unlink(path.c_str());
        }
    rmdir(dir.c_str());
}

// Removes the scratch directories of runs that are gone (a converter killed before it could
// clean up): each holds its lock while its run lives. One still without its lock is being set
// up, unless it is older than any setting up takes.
void sweep_dead_scratch(const std::string& dir)
{
    DIR* listing = opendir(dir.c_str());
    if (!listing)
        return;
    std::vector<std::string> dead;
    while (const dirent* e = readdir(listing)) {
        std::string name = e->d_name;
        if (name.size() != sizeof SCRATCH_TEMPLATE - 1 ||
            name.compare(0, sizeof SCRATCH_PREFIX - 1, SCRATCH_PREFIX) != 0)
            continue;
        std::string path = dir + name + "/";
        struct stat st;
        if (lstat(path.substr(0, path.size() - 1).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        int lock = open((path + SCRATCH_LOCK).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (lock >= 0) {
            if (flock(lock, LOCK_EX | LOCK_NB) == 0)
                dead.push_back(path);
            close(lock);
        } else if (errno == ENOENT && time(nullptr) - st.st_mtime > UNLOCKED_SCRATCH_AGE) {
            dead.push_back(path);
        }
    }
    closedir(listing);
    for (const std::string& path : dead)
        remove_tree(path);
}

// Sets up the scratch directory beside the output: its lock, the picture under its DOS name
// (a link to it) in PICTURE_DIR, and an empty REPORT_DIR. False with the reason.
bool make_scratch(PictureRun& run, std::string& why)
{
    std::string path = run.dest_dir + SCRATCH_TEMPLATE;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        why = "cannot write into " + (run.shown_dir.empty() ? "." : run.shown_dir) + ": " +
              std::strerror(errno);
        return false;
    }
    run.scratch = std::string(name.data()) + "/";
    run.lock = open((run.scratch + SCRATCH_LOCK).c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::string picture = run.scratch + PICTURE_DIR + "/" + run.dos_name;
    if (run.lock < 0 || flock(run.lock, LOCK_EX) != 0 ||
        mkdir((run.scratch + PICTURE_DIR).c_str(), 0700) != 0 ||
        mkdir((run.scratch + REPORT_DIR).c_str(), 0700) != 0 ||
        symlink(run.host_path.c_str(), picture.c_str()) != 0) {
        why = std::string("cannot prepare the run: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// The scratch directory goes, and with it the lock of its run.
void drop_scratch(PictureRun& run)
{
    if (!run.scratch.empty())
        remove_tree(run.scratch);
    run.scratch.clear();
    if (run.lock >= 0)
        close(run.lock);
    if (run.report >= 0)
        close(run.report);
    run.lock = run.report = -1;
}

// A child that cannot become its run says why in its report and ends.
[[noreturn]] void child_failed(const char* what)
{
    std::string line =
        std::string("cannot start a run: ") + what + ": " + std::strerror(errno) + "\n";
    if (write(REPORT_FD, line.data(), line.size()) < 0) {
        // the converter then reports the exit code alone
    }
    _exit(EXIT_CHILD_FAILED);
}

const char HOST_ERROR_MARK[] = "\nhost error: ";

// At the end of a run: a save that failed on the host says how in the report, since the
// program's own words for it are drawn on the picture, where no text dump reads them.
void report_write_error()
{
    if (int error = host_write_error()) {
        std::string line = std::string(HOST_ERROR_MARK) + std::strerror(error) + "\n";
        if (write(REPORT_FD, line.data(), line.size()) < 0) {
            // the converter then reports how the run ended
        }
    }
}

// In the child: default signal handling, the scratch directory as current directory, no
// standard input, the report pipe as REPORT_FD, the output into the report directory, the
// board the run is for and saves made durable by the converter's one sync. Returns the command
// line of the run (with /9 unless --gif87), program's name first.
std::vector<std::string> become_run(PictureRun& run, int report_pipe, bool gif87,
                                    ModeStructures* block, const char* program)
{
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        signal(s, SIG_DFL);
    if (report_pipe != REPORT_FD && (dup2(report_pipe, REPORT_FD) < 0 || close(report_pipe) != 0))
        _exit(EXIT_CHILD_FAILED);
    if (chdir(run.scratch.c_str()) != 0)
        child_failed("cannot enter its directory");
    int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0)
        child_failed("/dev/null");
    int output = open(PROGRAM_OUTPUT, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0)
        child_failed(PROGRAM_OUTPUT);
    close(input);
    close(output);
    if (run.larger_board && block != nullptr) {
        ModeStructures larger = LARGER_BOARD;
        std::memcpy(larger.signature, block->signature, sizeof larger.signature);
        *block = larger;
    }
    host_defer_commits();
    std::atexit(report_write_error);
    return run_command_line(program, run_keys(run.keys, run.format_keys, REPORT_FILE),
                            PICTURE_DIR_DOS, gif87);
}

// What the run sent through its pipe: the mode it showed, then its screen as text.
std::string take_report(PictureRun& run)
{
    std::string text;
    char chunk[4096];
    ssize_t got;
    while (text.size() < REPORT_MAX && (got = read(run.report, chunk, sizeof chunk)) > 0)
        text.append(chunk, size_t(got));
    close(run.report);
    run.report = -1;
    return text;
}

// Why a run wrote nothing: the program's own words on its message line (where a name it shows
// has lost the scratch directory's "P\"), else its output, else what the host tells of how it
// ended.
std::string run_failure(const PictureRun& run, const std::string& report, int status)
{
    std::string message = line_of(report, 1 + MESSAGE_ROW);
    for (size_t at;
         (at = message.find(std::string(PICTURE_DIR_DOS) + run.dos_name)) != std::string::npos;)
        message.erase(at, sizeof PICTURE_DIR_DOS - 1);
    if (WIFEXITED(status) && WEXITSTATUS(status) == EXIT_CHILD_FAILED && !report.empty())
        return line_of(report, 0);
    if (!message.empty())
        return message;
    size_t host_error = report.find(HOST_ERROR_MARK);
    if (host_error != std::string::npos)
        return line_of(report.substr(host_error + sizeof HOST_ERROR_MARK - 1), 0);
    std::string output = line_of(read_text_file(run.scratch + PROGRAM_OUTPUT), 0);
    if (!output.empty())
        return output;
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "no file written (the program ended with code " +
           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
}

struct Output {
    std::string name; // as the program named it
    std::string target;
    bool exists = false;
    unsigned long long bytes = 0;
};

// The files of the format that the run wrote, in the table's order; false when the format's
// files are not all there.
bool find_outputs(const PictureRun& run, const SaveFormat& format, std::vector<Output>& outputs)
{
    std::string stem = run.dos_name.substr(0, run.dos_name.find('.'));
    for (const std::string& ext : format.extensions) {
        struct stat st;
        std::string name = stem + ext;
        if (lstat((run.scratch + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            Output out;
            out.name = name;
            out.bytes = (unsigned long long)st.st_size;
            outputs.push_back(out);
        } else if (format.writes_every_extension) {
            return false;
        }
    }
    return !outputs.empty();
}

// The DOS listings of the directories the converter has looked into, by real path. Each is
// made once and then kept up to date with the files the converter places there, so that a run
// over thousands of pictures of one directory does not list it again for every picture.
using Listings = std::map<std::string, std::vector<DosEntry>>;

std::string real_path_of(const std::string& dir)
{
    char real[PATH_MAX];
    return realpath(dir.c_str(), real) != nullptr ? real : dir;
}

std::vector<DosEntry>& listing_of(Listings& listings, const std::string& dir)
{
    std::string key = real_path_of(dir);
    auto found = listings.find(key);
    if (found == listings.end()) {
        found = listings.emplace(key, std::vector<DosEntry>{}).first;
        list_dos_directory(dir, found->second);
    }
    return found->second;
}

// A file the user may not write: its permission bits say so, or the host refuses the write.
// The program's own save refuses it ("Can't open"), and the converter leaves it alone too.
bool read_only(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0);
}

// Where each output goes: onto the host file the program's DOS name would reach in the
// destination (an existing name in any case, or an alias), else a new file of that name.
bool place_outputs(const PictureRun& run, std::vector<Output>& outputs,
                   const std::vector<DosEntry>& entries, std::string& why)
{
    struct stat source;
    bool have_source = stat(run.host_path.c_str(), &source) == 0;
    for (Output& out : outputs) {
        out.target = run.dest_dir + out.name;
        for (const DosEntry& e : entries) {
            if (e.dos_name != out.name || e.hidden)
                continue;
            if (e.directory) {
                why = out.name + " is a directory";
                return false;
            }
            out.target = run.dest_dir + e.host_name;
            out.exists = true;
            struct stat st;
            if (have_source && stat(out.target.c_str(), &st) == 0 && st.st_dev == source.st_dev &&
                st.st_ino == source.st_ino) {
                why = "the output " + out.name + " would be the picture itself; use --out DIR";
                return false;
            }
            if (read_only(out.target)) {
                why = run.shown_dir + e.host_name + " is read-only; left alone";
                return false;
            }
        }
    }
    return true;
}

// Claims the outputs' names in the destination's listing: existing files only with force.
bool claim_outputs(const PictureRun& run, const std::vector<Output>& outputs, bool force,
                   std::vector<DosEntry>& entries, std::string& why)
{
    std::string existing;
    for (const Output& out : outputs)
        if (out.exists)
            existing += (existing.empty() ? "" : " and ") + run.shown_dir +
                        out.target.substr(run.dest_dir.size());
    if (!existing.empty() && !force) {
        why = existing + " exists; left alone (--force replaces it)";
        return false;
    }
    for (const Output& out : outputs) {
        if (out.exists)
            continue;
        DosEntry placed;
        placed.host_name = placed.dos_name = out.name;
        entries.push_back(placed);
    }
    return true;
}

// Moves the outputs into place, each whole, by rename: over existing files only with force.
bool move_outputs(const PictureRun& run, const std::vector<Output>& outputs, bool force,
                  std::string& why)
{
    for (const Output& out : outputs) {
        std::string from = run.scratch + out.name;
        int moved = force ? rename(from.c_str(), out.target.c_str())
                          : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, out.target.c_str(),
                                      RENAME_NOREPLACE);
        if (moved != 0 && !force && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a hard link refuses an existing
            // name just as well.
            moved = link(from.c_str(), out.target.c_str());
        }
        if (moved != 0) {
            why = errno == EEXIST
                      ? run.shown_dir + out.name + " exists; left alone"
                      : "cannot write " + run.shown_dir + out.name + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::string result_line(const PictureRun& run, const std::vector<Output>& outputs,
                        const std::string& mode)
{
    std::string names, bytes;
    for (const Output& out : outputs) {
        names += (names.empty() ? "" : ", ") + run.shown_dir + out.name;
        bytes += (bytes.empty() ? "" : " + ") + with_commas(out.bytes);
    }
    return run.argument + " -> " + names + "  " + mode + run.notes + "  " + bytes + " bytes";
}

// The picture's host path, destination and DOS name; false with the reason.
bool describe_picture(const ConvertOptions& o, PictureRun& run, Listings& listings,
                      std::string& why)
{
    struct stat st;
    if (stat(run.argument.c_str(), &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        why = "is a directory";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    size_t slash = run.argument.rfind('/');
    std::string dir = slash == std::string::npos ? "" : run.argument.substr(0, slash + 1);
    std::string base = run.argument.substr(slash == std::string::npos ? 0 : slash + 1);
    run.host_path = run.argument;
    if (run.argument[0] != '/') {
        std::string cwd;
        if (!host_current_directory(cwd)) {
            why = std::string("cannot find the current directory: ") + std::strerror(errno);
            return false;
        }
        run.host_path = cwd + "/" + run.argument;
    }
    run.dest_dir = o.out_dir.empty() ? (dir.empty() ? "./" : dir) : o.out_dir;
    run.shown_dir = o.out_dir.empty() ? dir : o.out_dir;
    for (const DosEntry& e : listing_of(listings, dir.empty() ? "./" : dir))
        if (e.host_name == base)
            run.dos_name = e.dos_name;
    if (run.dos_name.empty()) {
        why = "not found in its directory";
        return false;
    }
    return true;
}

// Why an EGA Paint save gave another layout: the mode the picture was shown in.
std::string ega_paint_refusal(const std::string& mode)
{
    return "EGA Paint needs a 16-colour mode of at most 480 lines, not " +
           (mode.empty() ? std::string("text mode") : mode) + " (try --ega or --mode)";
}

void show_progress(size_t done, size_t total, const std::string& file)
{
    std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", done + 1, total, printable(file).c_str());
    std::fflush(stderr);
}

void clear_progress()
{
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void catch_stop_signals()
{
    struct sigaction action = {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction(s, &action, nullptr);
}

// A picture of the batch, from its start to its line.
struct Job {
    PictureRun run;
    pid_t pid = -1;
    bool done = false;           // its run has ended, or it never started one
    int status = 0;              // as waitpid gave it
    std::vector<Output> outputs; // claimed in the destination, waiting for the batch's sync
    std::string line;            // set already for a picture that wrote nothing
};

struct Batch {
    std::deque<Job> queue;  // in the order of the command line
    std::vector<Job> ready; // finished, in that order, their outputs not yet in place
    size_t running = 0;
    size_t finished = 0;
    bool progress = false;
    bool all_written = true;
    Listings listings;
    std::set<std::string> swept; // destinations cleared of dead runs' scratch directories
};

// As many runs side by side as the processors this process may use, up to MAX_JOBS.
size_t job_count()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return size_t(std::clamp(count, 1, MAX_JOBS));
}

// Queues the picture and forks its run. Returns 0 in the child, whose job is the last of the
// queue, with the write end of its report pipe in report_pipe; otherwise the child's process
// id, or -1 when no run was started.
pid_t start_picture(const ConvertOptions& o, const ModeStructures* block,
                    const std::string& argument, Batch& batch, int& report_pipe)
{
    batch.queue.emplace_back();
    Job& job = batch.queue.back();
    job.run.argument = argument;
    job.run.format_keys = o.format->keys;
    std::string why;
    bool ready =
        describe_picture(o, job.run, batch.listings, why) && plan_run(o, block, job.run, why);
    if (ready && batch.swept.insert(real_path_of(job.run.dest_dir)).second)
        sweep_dead_scratch(job.run.dest_dir);
    int pipe_ends[2] = {-1, -1};
    if (ready && pipe2(pipe_ends, O_CLOEXEC) != 0)
        why = std::string("cannot start a run: ") + std::strerror(errno), ready = false;
    if (!ready || !make_scratch(job.run, why)) {
        for (int end : pipe_ends)
            if (end >= 0)
                close(end);
        drop_scratch(job.run);
        job.line = argument + ": " + why;
        job.done = true;
        return -1;
    }
    std::fflush(nullptr);
    job.pid = fork();
    if (job.pid == 0) {
        close(pipe_ends[0]);
        report_pipe = pipe_ends[1];
        return 0;
    }
    close(pipe_ends[1]);
    if (job.pid < 0) {
        close(pipe_ends[0]);
        job.line = argument + ": cannot start a run: " + std::strerror(errno);
        drop_scratch(job.run);
        job.done = true;
        return -1;
    }
    job.run.report = pipe_ends[0];
    ++batch.running;
    return job.pid;
}

// Waits for one run to end, or for a signal.
void wait_for_any_run(Batch& batch)
{
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid <= 0)
        return;
    for (Job& job : batch.queue) {
        if (job.pid != pid)
            continue;
        job.done = true;
        job.status = status;
        --batch.running;
    }
}

// What the finished run left: its outputs found and claimed in the destination, or the line
// that says why there are none.
void check_picture(const ConvertOptions& o, Job& job, Listings& listings)
{
    PictureRun& run = job.run;
    std::string report = take_report(run);
    std::string why;
    std::string mode = line_of(report, 0);
    if (mode.find("text") != std::string::npos) // the picture never reached the viewing loop
        mode.clear();
    bool written = find_outputs(run, *o.format, job.outputs);
    if (!written)
        why = o.format->needs_ega_paint_mode && !mode.empty()
                  ? ega_paint_refusal(mode)
                  : run_failure(run, report, job.status);
    if (written) {
        std::vector<DosEntry>& entries = listing_of(listings, run.dest_dir);
        written = place_outputs(run, job.outputs, entries, why) &&
                  claim_outputs(run, job.outputs, o.force, entries, why);
    }
    if (written) {
        job.line = result_line(run, job.outputs, mode);
    } else {
        job.outputs.clear();
        job.line = run.argument + ": " + why;
        drop_scratch(run);
    }
}

// Makes the ready pictures' files durable with one sync of each file system they lie on, then
// renames each into place and prints the lines, in the order of the command line: a name only
// ever points at a whole file.
void commit_ready(const ConvertOptions& o, Batch& batch)
{
    std::map<std::string, int> synced; // destination directory: its sync's error, or 0
    for (const Job& job : batch.ready) {
        if (job.outputs.empty() || synced.count(job.run.dest_dir))
            continue;
        int dir = open(job.run.dest_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int error = dir < 0 || syncfs(dir) != 0 ? errno : 0;
        if (dir >= 0)
            close(dir);
        synced[job.run.dest_dir] = error;
    }
    for (Job& job : batch.ready) {
        bool saved = false; // a picture without outputs has its line already
        if (!job.outputs.empty()) {
            std::string why;
            int error = synced[job.run.dest_dir];
            if (error != 0)
                why = "cannot write " + job.run.shown_dir + job.outputs[0].name + ": " +
                      std::strerror(error);
            saved = error == 0 && move_outputs(job.run, job.outputs, o.force, why);
            if (!saved)
                job.line = job.run.argument + ": " + why;
        }
        drop_scratch(job.run);
        batch.all_written = saved && batch.all_written;
        if (batch.progress)
            clear_progress();
        std::printf("%s\n", printable(job.line).c_str());
        std::fflush(stdout);
    }
    batch.ready.clear();
}

// Takes the pictures at the front whose runs have ended, in the order of the command line;
// commits them once a batch is full or nothing else is to come; then shows the picture waited
// for.
void finish_ready_pictures(const ConvertOptions& o, Batch& batch, size_t total, bool last)
{
    while (!batch.queue.empty() && batch.queue.front().done) {
        Job& job = batch.queue.front();
        if (job.line.empty())
            check_picture(o, job, batch.listings);
        batch.ready.push_back(std::move(job));
        batch.queue.pop_front();
        ++batch.finished;
    }
    if (batch.ready.size() >= COMMIT_BATCH || (last && batch.queue.empty()))
        commit_ready(o, batch);
    if (batch.progress && !batch.queue.empty())
        show_progress(batch.finished, total, batch.queue.front().run.argument);
}

// After a stop signal: the runs under way are waited for and nothing of theirs, nor of the
// pictures not yet committed, is written.
[[noreturn]] void stop_batch(Batch& batch)
{
    while (batch.running > 0) {
        int status = 0;
        if (waitpid(-1, &status, 0) > 0)
            --batch.running;
        else if (errno == ECHILD)
            break;
    }
    for (Job& job : batch.queue)
        drop_scratch(job.run);
    for (Job& job : batch.ready)
        drop_scratch(job.run);
    if (batch.progress)
        clear_progress();
    std::fprintf(stderr, "lumo: stopped\n");
    std::exit(EXIT_SIGNALLED + stop_signal);
}

} // namespace

std::vector<std::string> run_converter(int argc, char** argv, ModeStructures* mode_block)
{
    ConvertOptions o = convert_options(argc, argv, mode_block);
    catch_stop_signals();
    Batch batch;
    batch.progress = o.files.size() >= PROGRESS_MIN_FILES && isatty(STDERR_FILENO);
    const size_t jobs = job_count();
    size_t next = 0;
    while ((next < o.files.size() || !batch.queue.empty() || !batch.ready.empty()) &&
           stop_signal == 0) {
        // Runs start in order while there is room; their results are taken in order too.
        while (next < o.files.size() && batch.running < jobs &&
               batch.queue.size() < QUEUE_PER_JOB * jobs) {
            int report_pipe = -1;
            if (start_picture(o, mode_block, o.files[next++], batch, report_pipe) == 0)
                return become_run(batch.queue.back().run, report_pipe, o.gif87, mode_block,
                                  argv[0]);
        }
        finish_ready_pictures(o, batch, o.files.size(), next == o.files.size());
        if (!batch.queue.empty() && !batch.queue.front().done)
            wait_for_any_run(batch);
    }
    if (stop_signal != 0)
        stop_batch(batch);
    std::exit(batch.all_written ? EXIT_ALL_WRITTEN : EXIT_SOME_FAILED);
}
