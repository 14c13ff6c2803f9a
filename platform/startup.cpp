// The host side of the program's start: the host options and their help, the Linux user's
// paths on the command line in their DOS form, the choice of front end, then power-on. It
// reaches the host only through platform/host/'s headers; the host writes its words and ends
// the process.
#include "platform/startup.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/host/converter.h"
#include "platform/host/host.h"
#include "platform/host/host_files.h"
#include "platform/machine.h"
#include "platform/near_heap.h"

namespace {

constexpr int USAGE_EXIT_CODE = 64;
constexpr int MAX_WINDOW_SCALE = 8;
constexpr uint32_t MIN_DOS_MEMORY_KB = 64;
constexpr uint32_t MAX_DOS_MEMORY_KB = 1024;
constexpr uint32_t MIN_NEAR_HEAP_BYTES = 1024;
// The program's command-line buffers hold 49 characters, and a directory gets "\\*.*" there.
constexpr size_t PROGRAM_ARGUMENT_ROOM = 49 - 4;

const char HELP_TEXT[] =
    "lumo shows GIF87a pictures; its switch /9 reads GIF89a ones too, transparency and\n"
    "animation (lumo /? tells the rest of the DOS command line).\n"
    "Host options (taken off before the DOS command line is read):\n"
    "  --headless            no window; keys from --keys; virtual time\n"
    "  --terminal            the screen drawn in this terminal, keys from its keyboard\n"
    "                        (the default without a display when no --keys are given)\n"
    "  --keys SCRIPT         key script; in the window or terminal it is typed before the\n"
    "                        keyboard's keys\n"
    "  --shot FILE.png       at exit, the last screen that was shown, as PNG\n"
    "  --adapter vga|ega|none  what the adapter test finds (default vga)\n"
    "  --scale N             window scale, 1 to 8, cut to what fits the desktop (default:\n"
    "                        the display's density)\n"
    "  --fullscreen          the window starts full screen; Alt-Enter or F11 toggles it\n"
    "  --no-linger           the window closes as soon as the program ends, and a picture\n"
    "                        left in the terminal goes at once (by default they stay until\n"
    "                        a key)\n"
    "  --dos-memory KB       conventional memory, 64 to 1024 (default 960)\n"
    "  --near-heap BYTES     near heap of the data segment, 1024 to 65536 (default 57344)\n"
    "  --save FORMAT FILE... convert pictures headless (--save help lists the formats)\n"
    "  -h, --help            this text\n"
    "  --version             the version of lumo\n"
    "Run lumo /? for the program's own help.\n";

struct HostOptions {
    bool headless = false;
    bool terminal = false;
    bool have_keys = false;
    std::string keys;
    std::string shot;
    AdapterBios bios = BIOS_VGA;
    int scale = 0; // the display's own
    bool fullscreen = false;
    bool linger = true;
    uint32_t dos_memory_kb = DEFAULT_DOS_MEMORY_KB;
    uint32_t near_heap_bytes = DEFAULT_NEAR_HEAP_BYTES;
    bool help = false;
    bool version = false;
};

// The rewritten arguments must outlive start_machine: the program's argv points into them.
std::vector<std::string> rewritten_arguments;

// The command line of a converter's run, kept for the rest of the run as main's argv is.
std::vector<std::string> run_arguments;
std::vector<char*> run_argv;

[[noreturn]] void usage_error(const std::string& message)
{
    host_report("lumo: " + message + " (try --help)\n");
    host_exit(USAGE_EXIT_CODE);
}

uint32_t number_option(const std::string& name, const std::string& value, uint32_t low,
                       uint32_t high)
{
    char* end = nullptr;
    unsigned long n = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || value[0] == '-' || *end != '\0' || n < low || n > high)
        usage_error(name + " wants a number from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not \"" + value + "\"");
    return uint32_t(n);
}

void apply_option(HostOptions& o, const std::string& name, const std::string& value)
{
    if (name == "--keys") {
        o.keys = value;
        o.have_keys = true;
    } else if (name == "--shot") {
        if (value.empty())
            usage_error("--shot wants a file name");
        o.shot = value;
    } else if (name == "--adapter") {
        if (value == "vga")
            o.bios = BIOS_VGA;
        else if (value == "ega")
            o.bios = BIOS_EGA;
        else if (value == "none")
            o.bios = BIOS_NONE;
        else
            usage_error("--adapter wants vga, ega or none, not \"" + value + "\"");
    } else if (name == "--scale") {
        o.scale = int(number_option(name, value, 1, MAX_WINDOW_SCALE));
    } else if (name == "--dos-memory") {
        o.dos_memory_kb = number_option(name, value, MIN_DOS_MEMORY_KB, MAX_DOS_MEMORY_KB);
    } else if (name == "--near-heap") {
        o.near_heap_bytes = number_option(name, value, MIN_NEAR_HEAP_BYTES, MAX_NEAR_HEAP_BYTES);
    }
}

bool takes_value(const std::string& name)
{
    return name == "--keys" || name == "--shot" || name == "--adapter" || name == "--scale" ||
           name == "--dos-memory" || name == "--near-heap";
}

// Takes the "--" options and "-h" out of argv, keeping the other arguments in order.
HostOptions take_host_options(int& argc, char** argv)
{
    HostOptions o;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg.compare(0, 2, "--") != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        if (name == "--headless" && equals == std::string::npos) {
            o.headless = true;
        } else if (name == "--terminal" && equals == std::string::npos) {
            o.terminal = true;
        } else if (name == "--help" && equals == std::string::npos) {
            o.help = true;
        } else if (name == "--version" && equals == std::string::npos) {
            o.version = true;
        } else if (name == "--fullscreen" && equals == std::string::npos) {
            o.fullscreen = true;
        } else if (name == "--no-linger" && equals == std::string::npos) {
            o.linger = false;
        } else if (takes_value(name)) {
            if (equals != std::string::npos)
                apply_option(o, name, arg.substr(equals + 1));
            else if (i + 1 < argc)
                apply_option(o, name, argv[++i]);
            else
                usage_error(name + " wants a value");
        } else {
            usage_error("unknown option " + arg);
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    if (o.headless && o.terminal)
        usage_error("--headless and --terminal exclude each other");
    return o;
}

// A host file or directory named on the command line: a Linux path (it begins with "/" but is
// no switch: "/@..." always is one; otherwise it has a further "/" or names something that
// exists), or a relative name written in no DOS form of its own ("\\", ":"): of something that
// exists, or with wildcards after a "/" in a directory that exists ("pics/*.GIF", a menu
// specification whose directory the program then finds its pictures in).
bool names_host_entry(const char* arg)
{
    HostFileInfo info;
    if (arg[0] == '/')
        return arg[1] != '@' && (std::strchr(arg + 1, '/') != nullptr || host_file_info(arg, info));
    if (arg[0] == 0 || std::strpbrk(arg, "\\:") != nullptr)
        return false;
    const char* slash = std::strrchr(arg, '/');
    if (std::strpbrk(arg, "*?") == nullptr)
        return host_file_info(arg, info);
    return slash != nullptr && std::strpbrk(arg, "*?") > slash &&
           host_file_info(std::string(arg, size_t(slash - arg + 1)), info) &&
           info.kind == HOST_ENTRY_DIRECTORY;
}

// A host path through a further drive: the deepest directory needed (the path's own when it
// names a directory, else the one that holds it) is mapped, as DOSBox's mount does, and the
// program gets "D:\\" or "D:\\NAME.EXT". Empty when every drive letter is taken.
std::string through_further_drive(std::string host)
{
    std::string cwd;
    if (host[0] != '/' && host_current_directory(cwd))
        host = cwd + "/" + host;
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    HostFileInfo info;
    bool directory = host_file_info(host, info) && info.kind == HOST_ENTRY_DIRECTORY;
    size_t slash = host.rfind('/');
    std::string dir = directory ? host + "/" : host.substr(0, slash + 1);
    char drive = map_dos_drive(dir);
    if (drive == 0)
        return "";
    std::string dos = std::string(1, drive) + ":\\";
    if (!directory)
        dos += dos_name_in(dir, host.substr(slash + 1));
    return dos;
}

// Each host path among the arguments goes to the program in its DOS form, every part under its
// DOS name, so a long name arrives as the alias the menu shows and saves beside it get valid
// names. A form longer than the program takes goes through a further drive.
void rewrite_host_paths(int argc, char** argv)
{
    rewritten_arguments.clear();
    rewritten_arguments.reserve(size_t(argc));
    for (int i = 1; i < argc; ++i) {
        if (!names_host_entry(argv[i]))
            continue;
        std::string dos = host_path_to_dos(argv[i]);
        if (dos.size() > PROGRAM_ARGUMENT_ROOM) {
            std::string mapped = through_further_drive(argv[i]);
            if (!mapped.empty())
                dos = mapped;
        }
        rewritten_arguments.push_back(dos);
        argv[i] = rewritten_arguments.back().data();
    }
}

// This build has the front end of that name, and it is worth trying.
bool can_be_had(const std::string& name)
{
    const FrontEnd* front = host_front_end(name);
    return front != nullptr && front->can_be_had();
}

// Asked for, or else the window where there is a display, the terminal where there is none
// and nothing but the keyboard can drive the program, headless otherwise.
std::string choose_front_end(const HostOptions& o)
{
    if (o.headless)
        return "headless";
    if (o.terminal)
        return "terminal";
    if (can_be_had("window"))
        return "window";
    if (!o.have_keys && can_be_had("terminal"))
        return "terminal";
    if (!o.have_keys)
        usage_error("no display; use --headless --keys SCRIPT");
    return "headless";
}

// Opens this build's front end of that name; a build may lack it (a web page has no terminal).
bool open_named(const std::string& name, const HostOptions& o, std::string& why)
{
    const FrontEnd* front = host_front_end(name);
    if (front == nullptr) {
        why = "this build has no " + name;
        return false;
    }
    FrontEndOptions options;
    options.scale = o.scale;
    options.fullscreen = o.fullscreen;
    return host_open_front_end(*front, options, why);
}

// Opens the front end chosen. A window that cannot be opened falls back to the terminal when
// there are no keys, or to headless with them.
void open_front_end(std::string front, const HostOptions& o)
{
    std::string why;
    if (front == "window" && !open_named(front, o, why)) {
        if (o.have_keys)
            return;
        if (!can_be_had("terminal")) {
            host_report("lumo: no display (" + why + "); use --headless --keys SCRIPT\n");
            host_exit(USAGE_EXIT_CODE);
        }
        front = "terminal";
    }
    if (front == "terminal" && !open_named(front, o, why)) {
        host_report("lumo: --terminal: " + why + "\n");
        host_exit(USAGE_EXIT_CODE);
    }
}

// The command line asks for the converter (an argument "--save" or "--save=...").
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

// In the converter's child: the run's command line becomes the program's.
void take_command_line(std::vector<std::string> arguments, int& argc, char**& argv)
{
    run_arguments = std::move(arguments);
    run_argv.clear();
    for (std::string& a : run_arguments)
        run_argv.push_back(a.data());
    run_argv.push_back(nullptr);
    argc = int(run_arguments.size());
    argv = run_argv.data();
}

} // namespace

void start_machine(int& argc, char**& argv, ModeStructures* mode_block)
{
    if (BUILD_CONVERTER && save_run_requested(argc, argv))
        take_command_line(BUILD_CONVERTER(argc, argv, mode_block), argc, argv);
    HostOptions o = take_host_options(argc, argv);
    if (o.help) {
        host_print(HELP_TEXT);
        host_exit(0);
    }
    if (o.version) {
        host_print(std::string("lumo ") + LUMO_VERSION + "\n");
        host_exit(0);
    }
    std::deque<ScriptItem> items;
    std::string error;
    if (!parse_script(o.keys, items, &error))
        usage_error("bad key script: " + error);
    std::string front = choose_front_end(o);

    MachineConfig config = machine_config(mode_block);
    config.bios = o.bios;
    config.dos_memory_kb = o.dos_memory_kb;
    config.near_heap_bytes = o.near_heap_bytes;
    reset_machine(config);
    rewrite_host_paths(argc, argv); // the names and drives given out belong to the run
    host_set_script(items);
    host_set_exit_shot(o.shot);
    host_set_linger(o.linger);
    open_front_end(front, o);
    host_catch_break();
    host_guard_file_signals();
    host_shut_down_at_exit();
}
