// The converter. Each picture gets a scratch directory beside its output and a run of this
// same program in it, headless, from a key script of the menu's keys: the program lists only
// the picture, shows it, saves it into the empty scratch directory (so it never asks "exists.
// Change name?") and leaves the mode it showed and its message line there. The converter then
// moves the files the program named into place, or leaves an existing one alone.
//
// A child process per picture is the fresh machine. The converter forks before any machine or
// program state exists, and the child goes on from start_machine with the command line of its
// one run, as if it had been started so: nothing of one run (the machine, the program's state,
// its exit through the run-time library) can reach the next, a picture that makes the program
// fail takes no other with it, and no run pays for loading the program again. Up to four runs
// go side by side, each in its own scratch directory; their files are placed and their lines
// printed in the order of the command line, so that the result is the same as one by one.
#include "platform/host/converter.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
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
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_names.h"

namespace {

constexpr int EXIT_ALL_WRITTEN = 0;
constexpr int EXIT_SOME_FAILED = 1;
constexpr int EXIT_USAGE = 64;
constexpr int EXIT_SIGNALLED = 128;      // plus the signal's number, as a shell reports it
constexpr int EXIT_CHILD_FAILED = 127;   // a run that could not be set up
constexpr size_t PROGRESS_MIN_FILES = 5; // from this many files a terminal sees a progress line
constexpr int MAX_JOBS = 4;              // runs side by side
constexpr size_t QUEUE_PER_JOB = 2;      // pictures started ahead of the one whose line is next

// The mode tables of the display configuration block.
constexpr size_t VGA_TABLE_OFFSET = 88;
constexpr size_t EGA_TABLE_OFFSET = 248;
constexpr int MODE_TABLE_ENTRIES = 10;
constexpr size_t MODE_ENTRY_SIZE = 16;
constexpr size_t ENTRY_WIDTH_OFFSET = 10;
constexpr size_t ENTRY_HEIGHT_OFFSET = 12;
constexpr int EGA_PAINT_MAX_LINES = 480;

// In a picture's scratch directory, the program's current directory, where its saves land:
// PICTURE_DIR holds the picture alone, so that the menu lists it alone and a GIF save of the
// same name is no clash; REPORT_DIR what the run leaves for the converter.
const char SCRATCH_TEMPLATE[] = ".lumo-save-XXXXXX";
const char PICTURE_DIR[] = "P";
const char PICTURE_DIR_DOS[] = "P\\";
const char REPORT_DIR[] = "R";
const char MODE_REPORT[] = "R/screen-mode.txt";
const char TEXT_REPORT[] = "R/screen-text.txt";
const char PROGRAM_OUTPUT[] = "R/output.txt";
const char MENU_SPEC[] = "P\\*.???"; // any name: "?" also matches nothing at a part's end
constexpr int MESSAGE_ROW = 22;      // the menu's message line

struct SaveFormat {
    const char* name;
    const char* other_name; // "" when there is none
    const char* keys;       // the save key, then the answer to the question some modes ask
    std::vector<std::string> extensions;
    bool writes_every_extension; // else one of them, chosen by the mode and the picture's size
    bool needs_ega_paint_mode;   // a 16-colour mode of at most 480 lines
    const char* about;
};

// Every format the converter offers. A question's answer that a mode does not ask for reaches
// the viewing loop, where Y and N do nothing.
const SaveFormat SAVE_FORMATS[] = {
    {"gif", "", "G", {".GIF"}, true, false, "GIF87a"},
    {"gif-interlaced", "", "I", {".GIF"}, true, false, "GIF87a, interlaced"},
    {"pcx", "", "Z", {".PCX"}, true, false, "ZSoft PCX"},
    {"ilbm", "lbm", "D", {".LBM"}, true, false, "IFF ILBM (Deluxe Paint II)"},
    {"targa", "tga", "T", {".TGA"}, true, false, "Targa 16"},
    {"halo", "cut", "C", {".PAL", ".CUT"}, true, false, "Dr. Halo palette and picture"},
    {"pictor", "", "PY", {".PIC"}, true, false, "Pictor (16 colours: four planes)"},
    {"pcpaint", "", "PN", {".PIC"}, true, false, "PC Paint (16 colours: 4-bit pixels)"},
    {"colorix",
     "",
     "RN",
     {".SCI", ".SCQ", ".SCF", ".SCN", ".SCU"},
     false,
     false,
     "ColoRix, letter by mode and size"},
    {"egapaint", "", "RY", {".SCR", ".SCP"}, false, true, "EGA Paint, 16 colours, 480 lines max"},
};

// The mode table asked for; TABLE_AT_START leaves the one the program starts on, 256 colours.
enum TableChoice { TABLE_AT_START, TABLE_VGA, TABLE_EGA };

struct ConvertOptions {
    const SaveFormat* format = nullptr;
    bool list_formats = false;
    std::string out_dir; // ends in "/"; empty: beside each picture
    bool force = false;
    bool gif89 = false; // the program's /9: GIF89a pictures are read too
    TableChoice table = TABLE_AT_START;
    int mode_width = 0; // 0: the mode the program chooses
    int mode_height = 0;
    std::vector<std::string> files;
};

// One picture's run, from the argument to the files it left.
struct PictureRun {
    std::string argument;
    std::string host_path; // absolute
    std::string dest_dir;  // host directory of the output, ends in "/"
    std::string shown_dir; // how the output's directory is shown ("" or "pics/")
    std::string dos_name;  // the picture's name as the program sees it
    std::string scratch;   // ends in "/"
};

volatile sig_atomic_t stop_signal = 0;

void note_stop(int signal_number)
{
    stop_signal = signal_number;
}

[[noreturn]] void usage_error(const std::string& message)
{
    std::fprintf(stderr, "lumo: %s (try --save help)\n", message.c_str());
    std::exit(EXIT_USAGE);
}

const SaveFormat* find_format(const std::string& name)
{
    for (const SaveFormat& f : SAVE_FORMATS)
        if (name == f.name || (f.other_name[0] != '\0' && name == f.other_name))
            return &f;
    return nullptr;
}

void print_formats()
{
    std::puts("lumo --save FORMAT [--out DIR] [--force] [--gif89] [--vga | --ega] [--mode WxH]\n"
              "            FILE...\n"
              "Shows each picture headless and saves it with the viewer's own key.\n"
              "Formats (the files each writes, named after the picture):");
    for (const SaveFormat& f : SAVE_FORMATS) {
        std::string names = f.name;
        if (f.other_name[0] != '\0')
            names += std::string(", ") + f.other_name;
        std::string files;
        for (const std::string& ext : f.extensions)
            files += files.empty()              ? "NAME" + ext
                     : f.writes_every_extension ? " + NAME" + ext
                                                : "/" + ext.substr(1);
        std::printf("  %-15s %-24s %s\n", names.c_str(), files.c_str(), f.about);
    }
    std::puts("Options:\n"
              "  --out DIR   write into DIR instead of beside each picture\n"
              "  --force     replace existing files (otherwise they are left alone)\n"
              "  --gif89     read GIF89a pictures too, as the program's /9 switch does\n"
              "  --vga       the 256-colour mode table (the program's own start)\n"
              "  --ega       the 16-colour mode table (egapaint's default)\n"
              "  --mode WxH  lock the mode of that size, as F5, F6 and F7 in the menu do\n"
              "Exit code: 0 when every picture was written, 1 when any was not, 64 for a\n"
              "usage error, 128 + its number when a signal stopped the run (Ctrl-C: 130).");
}

bool parse_mode(const std::string& text, int& width, int& height)
{
    unsigned w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 ||
        w > 0xFFFF || h > 0xFFFF)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

void apply_option(ConvertOptions& o, const std::string& name, const std::string& value)
{
    if (name == "--save") {
        o.list_formats = value == "help";
        o.format = find_format(value);
        if (!o.format && !o.list_formats)
            usage_error("unknown format \"" + value + "\"");
    } else if (name == "--out") {
        struct stat st;
        if (value.empty() || stat(value.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            usage_error("--out wants an existing directory, not \"" + value + "\"");
        o.out_dir = value.back() == '/' ? value : value + "/";
    } else if (name == "--mode") {
        if (!parse_mode(value, o.mode_width, o.mode_height))
            usage_error("--mode wants WIDTHxHEIGHT, not \"" + value + "\"");
    }
}

ConvertOptions take_options(int argc, char** argv)
{
    ConvertOptions o;
    bool files_only = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (files_only || arg.compare(0, 2, "--") != 0) {
            o.files.push_back(arg);
            continue;
        }
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        bool bare = equals == std::string::npos;
        if (arg == "--") {
            files_only = true;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--gif89") {
            o.gif89 = true;
        } else if (arg == "--vga" || arg == "--ega") {
            if (o.table != TABLE_AT_START)
                usage_error("--vga and --ega exclude each other");
            o.table = arg == "--vga" ? TABLE_VGA : TABLE_EGA;
        } else if (name == "--save" || name == "--out" || name == "--mode") {
            if (bare && i + 1 >= argc)
                usage_error(name + " wants a value");
            apply_option(o, name, bare ? argv[++i] : arg.substr(equals + 1));
        } else {
            usage_error("--save takes --out, --force, --gif89, --vga, --ega and --mode, not " +
                        arg);
        }
    }
    return o;
}

uint16_t entry_word(const uint8_t* entry, size_t offset)
{
    return uint16_t(entry[offset] | entry[offset + 1] << 8);
}

// The index of the mode of that size in one table, or -1 when the table has none that F6 can
// reach (it stops at the first entry not in use).
int reachable_entry(const uint8_t* table, int width, int height)
{
    for (int i = 0; i < MODE_TABLE_ENTRIES; ++i) {
        const uint8_t* entry = table + size_t(i) * MODE_ENTRY_SIZE;
        if (entry_word(entry, ENTRY_WIDTH_OFFSET) == 0)
            return -1;
        if (entry_word(entry, ENTRY_WIDTH_OFFSET) == width &&
            entry_word(entry, ENTRY_HEIGHT_OFFSET) == height)
            return i;
    }
    return -1;
}

// The menu keys that set the table and mode asked for: F4 for the 16-colour table; for a mode,
// F5 down to the table's first entry, F6 up to the mode's and F7 for the lock. The program
// starts on the 256-colour table.
std::string menu_keys(ConvertOptions& o, const uint8_t* block)
{
    if (o.table == TABLE_AT_START && o.format->needs_ega_paint_mode)
        o.table = TABLE_EGA;
    if (o.format->needs_ega_paint_mode && o.table == TABLE_VGA)
        usage_error(std::string(o.format->name) + " needs a 16-colour mode of at most 480 lines");
    if (o.mode_width == 0)
        return o.table == TABLE_EGA ? "{F4}" : "";
    if (block == nullptr)
        usage_error("--mode: this build has no mode tables");
    int index = -1;
    if (o.table != TABLE_EGA &&
        (index = reachable_entry(block + VGA_TABLE_OFFSET, o.mode_width, o.mode_height)) >= 0)
        o.table = TABLE_VGA;
    else if (o.table != TABLE_VGA &&
             (index = reachable_entry(block + EGA_TABLE_OFFSET, o.mode_width, o.mode_height)) >= 0)
        o.table = TABLE_EGA;
    std::string mode = std::to_string(o.mode_width) + "x" + std::to_string(o.mode_height);
    if (index < 0)
        usage_error("no mode " + mode + " in the " +
                    (o.table == TABLE_VGA   ? "256-colour table"
                     : o.table == TABLE_EGA ? "16-colour table"
                                            : "mode tables"));
    if (o.format->needs_ega_paint_mode && o.mode_height > EGA_PAINT_MAX_LINES)
        usage_error(std::string(o.format->name) + " needs a 16-colour mode of at most 480 lines");
    std::string keys = o.table == TABLE_EGA ? "{F4}" : "";
    for (int i = 1; i < MODE_TABLE_ENTRIES; ++i)
        keys += "{F5}";
    for (int i = 0; i < index; ++i)
        keys += "{F6}";
    return keys + "{F7}";
}

// A line with host names in it, as shown: a control character of a name (a line feed, an
// escape) would break the line of its picture or steer the terminal, and is shown as "?".
std::string printable(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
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

// Removes the scratch directory, whatever the run left in it.
void remove_tree(const std::string& dir)
{
    std::vector<DosEntry> entries;
    if (list_dos_directory(dir, entries))
        for (const DosEntry& e : entries) {
            std::string path = dir + e.host_name;
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(path + "/");
            else
                unlink(path.c_str());
        }
    rmdir(dir.c_str());
}

// Sets up the scratch directory beside the output: the picture under its DOS name (a link to
// it) in PICTURE_DIR, and an empty REPORT_DIR. False with the reason.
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
    std::string picture = run.scratch + PICTURE_DIR + "/" + run.dos_name;
    if (mkdir((run.scratch + PICTURE_DIR).c_str(), 0700) != 0 ||
        mkdir((run.scratch + REPORT_DIR).c_str(), 0700) != 0 ||
        symlink(run.host_path.c_str(), picture.c_str()) != 0) {
        why = std::string("cannot prepare the run: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// The command line of the child's run; it outlives run_converter, as main's argv.
std::vector<std::string> child_arguments;
std::vector<char*> child_argv;

// In the child: default signal handling, the scratch directory as current directory, no
// standard input, the output into the report, and the command line of the run (with /9 for
// --gif89).
void become_run(const PictureRun& run, const std::string& keys, bool gif89, int& argc, char**& argv)
{
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        signal(s, SIG_DFL);
    int input = open("/dev/null", O_RDONLY);
    if (chdir(run.scratch.c_str()) != 0 || input < 0 || dup2(input, STDIN_FILENO) < 0)
        _exit(EXIT_CHILD_FAILED);
    int output = open(PROGRAM_OUTPUT, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0)
        _exit(EXIT_CHILD_FAILED);
    close(input);
    close(output);
    child_arguments = {argv[0], "--headless", "--keys", keys, MENU_SPEC};
    if (gif89)
        child_arguments.push_back("/9");
    child_argv.clear();
    for (std::string& a : child_arguments)
        child_argv.push_back(a.data());
    child_argv.push_back(nullptr);
    argc = int(child_arguments.size());
    argv = child_argv.data();
}

// The program's own words for a picture it did not save: its message line, where a name it
// shows has lost the scratch directory's "P\".
std::string program_message(const PictureRun& run, int exit_code)
{
    std::string message = line_of(read_text_file(run.scratch + TEXT_REPORT), MESSAGE_ROW);
    for (size_t at;
         (at = message.find(std::string(PICTURE_DIR_DOS) + run.dos_name)) != std::string::npos;)
        message.erase(at, sizeof PICTURE_DIR_DOS - 1);
    if (!message.empty())
        return message;
    std::string output = line_of(read_text_file(run.scratch + PROGRAM_OUTPUT), 0);
    if (!output.empty())
        return output;
    return "no file written (the program ended with code " + std::to_string(exit_code) + ")";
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

std::vector<DosEntry>& listing_of(Listings& listings, const std::string& dir)
{
    char real[PATH_MAX];
    std::string key = realpath(dir.c_str(), real) != nullptr ? real : dir;
    auto found = listings.find(key);
    if (found == listings.end()) {
        found = listings.emplace(key, std::vector<DosEntry>{}).first;
        list_dos_directory(dir, found->second);
    }
    return found->second;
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
        }
    }
    return true;
}

// Moves the outputs into place: over existing files only with force, each whole, by rename.
bool move_outputs(const PictureRun& run, const std::vector<Output>& outputs, bool force,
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
        if (!out.exists) {
            DosEntry placed;
            placed.host_name = placed.dos_name = out.name;
            entries.push_back(placed);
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
    return run.argument + " -> " + names + "  " + mode + "  " + bytes + " bytes";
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
    size_t slash = run.argument.rfind('/');
    std::string dir = slash == std::string::npos ? "" : run.argument.substr(0, slash + 1);
    std::string base = run.argument.substr(slash == std::string::npos ? 0 : slash + 1);
    run.host_path = run.argument;
    if (run.argument[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) {
            why = std::string("cannot find the current directory: ") + std::strerror(errno);
            return false;
        }
        run.host_path = std::string(cwd) + "/" + run.argument;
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

// What the run left: the line for standard output, false when nothing was written.
bool finish_picture(const ConvertOptions& o, PictureRun& run, int exit_code, Listings& listings,
                    std::string& line)
{
    std::string why;
    std::vector<Output> outputs;
    std::string mode = line_of(read_text_file(run.scratch + MODE_REPORT), 0);
    if (mode.find("text") != std::string::npos) // the picture never reached the viewing loop
        mode.clear();
    bool written = find_outputs(run, *o.format, outputs);
    if (!written)
        why = o.format->needs_ega_paint_mode && !mode.empty() ? ega_paint_refusal(mode)
                                                              : program_message(run, exit_code);
    if (written) {
        std::vector<DosEntry>& entries = listing_of(listings, run.dest_dir);
        written = place_outputs(run, outputs, entries, why) &&
                  move_outputs(run, outputs, o.force, entries, why);
    }
    remove_tree(run.scratch);
    line = written ? result_line(run, outputs, mode) : run.argument + ": " + why;
    return written;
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
    bool done = false; // its run has ended, or it never started one
    int exit_code = -1;
    std::string line; // set already for a picture that never started a run
};

struct Batch {
    std::deque<Job> queue; // in the order of the command line
    size_t running = 0;
    size_t finished = 0;
    bool progress = false;
    bool all_written = true;
    Listings listings;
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
// queue; otherwise the child's process id, or -1 when no run was started.
pid_t start_picture(const ConvertOptions& o, const std::string& argument, Batch& batch)
{
    batch.queue.emplace_back();
    Job& job = batch.queue.back();
    job.run.argument = argument;
    std::string why;
    if (!describe_picture(o, job.run, batch.listings, why) || !make_scratch(job.run, why)) {
        if (!job.run.scratch.empty())
            remove_tree(job.run.scratch);
        job.line = argument + ": " + why;
        job.done = true;
        return -1;
    }
    std::fflush(nullptr);
    job.pid = fork();
    if (job.pid == 0)
        return 0;
    if (job.pid < 0) {
        job.done = true;
        return -1;
    }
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
        job.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        --batch.running;
    }
}

// Places the outputs of the pictures at the front whose runs have ended and prints their
// lines, in the order of the command line; then shows the picture waited for.
void finish_ready_pictures(const ConvertOptions& o, Batch& batch, size_t total)
{
    while (!batch.queue.empty() && batch.queue.front().done) {
        Job& job = batch.queue.front();
        bool written = false;
        if (job.line.empty())
            written = finish_picture(o, job.run, job.exit_code, batch.listings, job.line);
        batch.all_written = written && batch.all_written;
        if (batch.progress)
            clear_progress();
        std::printf("%s\n", printable(job.line).c_str());
        std::fflush(stdout);
        batch.queue.pop_front();
        ++batch.finished;
    }
    if (batch.progress && !batch.queue.empty())
        show_progress(batch.finished, total, batch.queue.front().run.argument);
}

// After a stop signal: the runs under way are waited for and nothing of theirs is written.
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
        if (!job.run.scratch.empty())
            remove_tree(job.run.scratch);
    if (batch.progress)
        clear_progress();
    std::fprintf(stderr, "lumo: stopped\n");
    std::exit(EXIT_SIGNALLED + stop_signal);
}

} // namespace

bool save_run_requested(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--save") == 0 || std::strncmp(argv[i], "--save=", 7) == 0)
            return true;
    }
    return false;
}

void run_converter(int& argc, char**& argv, ModeStructures* mode_block)
{
    ConvertOptions o = take_options(argc, argv);
    if (o.list_formats) {
        print_formats();
        std::exit(EXIT_ALL_WRITTEN);
    }
    if (o.files.empty())
        usage_error("--save wants the pictures to convert");
    std::string keys = menu_keys(o, reinterpret_cast<const uint8_t*>(mode_block));
    keys += std::string("{Enter}{mode:") + MODE_REPORT + "}" + o.format->keys +
            "{text:" + TEXT_REPORT + "}{Esc}{Esc}";
    catch_stop_signals();
    Batch batch;
    batch.progress = o.files.size() >= PROGRESS_MIN_FILES && isatty(STDERR_FILENO);
    const size_t jobs = job_count();
    size_t next = 0;
    while ((next < o.files.size() || !batch.queue.empty()) && stop_signal == 0) {
        // Runs start in order while there is room; their results are taken in order too.
        while (next < o.files.size() && batch.running < jobs &&
               batch.queue.size() < QUEUE_PER_JOB * jobs) {
            if (start_picture(o, o.files[next++], batch) == 0) {
                become_run(batch.queue.back().run, keys, o.gif89, argc, argv);
                return;
            }
        }
        finish_ready_pictures(o, batch, o.files.size());
        if (!batch.queue.empty() && !batch.queue.front().done)
            wait_for_any_run(batch);
    }
    if (stop_signal != 0)
        stop_batch(batch);
    std::exit(batch.all_written ? EXIT_ALL_WRITTEN : EXIT_SOME_FAILED);
}
