// Power-on of the emulated PC and the host side of the program's start: host options, the
// Linux user's paths on the command line, the front end and the cleanup at exit.
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/cpu.h"
#include "platform/display_output.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/dos_names.h"
#include "platform/dos_vectors.h"
#include "platform/host/converter.h"
#include "platform/host/host.h"
#include "platform/host/host_files.h"
#include "platform/near_heap.h"
#include "platform/runtime_library.h"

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

[[noreturn]] void usage_error(const std::string& message)
{
    std::fprintf(stderr, "lumo: %s (try --help)\n", message.c_str());
    std::exit(USAGE_EXIT_CODE);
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

bool display_available()
{
#ifdef __EMSCRIPTEN__
    return true; // the browser build's window is its web page
#else
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
#endif
}

enum FrontEnd { FRONT_HEADLESS, FRONT_WINDOW, FRONT_TERMINAL };

// Asked for, or else the window where there is a display, the terminal where there is none
// and nothing but the keyboard can drive the program, headless otherwise.
FrontEnd choose_front_end(const HostOptions& o)
{
    if (o.headless)
        return FRONT_HEADLESS;
    if (o.terminal)
        return FRONT_TERMINAL;
    if (display_available())
        return FRONT_WINDOW;
    if (!o.have_keys && host_terminal_available())
        return FRONT_TERMINAL;
    if (!o.have_keys)
        usage_error("no display; use --headless --keys SCRIPT");
    return FRONT_HEADLESS;
}

// Opens the front end chosen. A window that cannot be opened falls back to the terminal when
// there are no keys, or to headless with them.
void open_front_end(FrontEnd front, const HostOptions& o)
{
    std::string why;
    if (front == FRONT_WINDOW && !host_open_window(o.scale, o.fullscreen, why)) {
        if (o.have_keys)
            return;
        if (!host_terminal_available()) {
            std::fprintf(stderr, "lumo: no display (%s); use --headless --keys SCRIPT\n",
                         why.c_str());
            std::exit(USAGE_EXIT_CODE);
        }
        front = FRONT_TERMINAL;
    }
    if (front == FRONT_TERMINAL && !host_open_terminal(why)) {
        std::fprintf(stderr, "lumo: --terminal: %s\n", why.c_str());
        std::exit(USAGE_EXIT_CODE);
    }
}

void shut_down_host()
{
    host_shutdown();
}

} // namespace

void reset_machine(const MachineConfig& config)
{
    reset_host();
    reset_adapter(config.chip, config.banks, config.bios);
    set_mode_block(config.mode_block);
    reset_dos_memory(config.dos_memory_kb);
    reset_near_heap(config.near_heap_bytes);
    reset_runtime_library();
    reset_dos_files();
    reset_dos_names();
    reset_vectors();
    reset_cpu();
}

bool parse_key_script(const std::string& script, std::string* error)
{
    std::deque<ScriptItem> items;
    return parse_script(script, items, error);
}

void set_key_script(const std::string& script)
{
    std::deque<ScriptItem> items;
    std::string error;
    if (!parse_script(script, items, &error)) {
        std::fprintf(stderr, "lumo: bad key script: %s\n", error.c_str());
        std::abort();
    }
    host_set_script(items);
}

void start_machine(int& argc, char**& argv, ModeStructures* mode_block)
{
#ifndef __EMSCRIPTEN__ // the web page has no command line of pictures to convert
    if (save_run_requested(argc, argv))
        run_converter(argc, argv, mode_block);
#endif
    HostOptions o = take_host_options(argc, argv);
    if (o.help) {
        std::fputs(HELP_TEXT, stdout);
        std::exit(0);
    }
    if (o.version) {
        std::printf("lumo %s\n", LUMO_VERSION);
        std::exit(0);
    }
    std::deque<ScriptItem> items;
    std::string error;
    if (!parse_script(o.keys, items, &error))
        usage_error("bad key script: " + error);
    FrontEnd front = choose_front_end(o);

    MachineConfig config;
    config.mode_block = mode_block;
    if (mode_block) {
        config.chip = chip_set_of(*mode_block);
        config.banks = mode_block->banks;
    }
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
    std::atexit(shut_down_host);
}
