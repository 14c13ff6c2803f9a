// The converter's options and help. Its usage errors end the process before any picture is
// looked at.
#include "platform/host/convert_options.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int EXIT_HELP_SHOWN = 0;
constexpr int EXIT_USAGE = 64;

// The message often quotes an argument as typed, so it goes through printable before it reaches
// the terminal.
[[noreturn]] void usage_error(const std::string& message)
{
    std::fprintf(stderr, "lumo: %s (try --save help)\n", printable(message).c_str());
    std::exit(EXIT_USAGE);
}

const SaveFormat* find_format(const std::string& name)
{
    // The test for an empty other_name keeps an empty value, as in "--save=", from matching a
    // format that has no second name.
    for (const SaveFormat& f : SAVE_FORMATS)
        if (name == f.name || (f.other_name[0] != '\0' && name == f.other_name))
            return &f;
    return nullptr;
}

void print_formats()
{
    std::puts("lumo --save FORMAT [--out DIR] [--force] [--cut] [--gif87] [--vga | --ega]\n"
              "            [--mode WxH] FILE...\n"
              "Shows each picture headless and saves it with the viewer's own key.\n"
              "Formats (the files each writes, named after the picture):");
    for (const SaveFormat& f : SAVE_FORMATS) {
        std::string names = f.name;
        if (f.other_name[0] != '\0')
            names += std::string(", ") + f.other_name;
        std::string files;
        // Extensions carry their dot. A format that writes them all is listed as "NAME.A +
        // NAME.B"; one that writes a single one of them as "NAME.A/B", where substr(1) drops the
        // later dots.
        for (const std::string& ext : f.extensions)
            files += files.empty()              ? "NAME" + ext
                     : f.writes_every_extension ? " + NAME" + ext
                                                : "/" + ext.substr(1);
        std::printf("  %-15s %-24s %s\n", names.c_str(), files.c_str(), f.about);
    }
    std::puts("Options:\n"
              "  --out DIR   write into DIR instead of beside each picture\n"
              "  --force     replace existing files (otherwise they are left alone);\n"
              "              a read-only file is always left alone\n"
              "  --cut       write what the display holds of a picture no mode holds whole,\n"
              "              or of a file that ends early\n"
              "  --gif87     refuse GIF89a pictures, as the program does without /9\n"
              "              (--gif89, reading them, is the default)\n"
              "  --vga       the 256-colour mode table (the program's own start)\n"
              "  --ega       the 16-colour mode table (egapaint's default)\n"
              "  --mode WxH  lock the mode of that size, as F5, F6 and F7 in the menu do;\n"
              "              without it each picture gets a mode that holds it whole\n"
              "Exit code: 0 when every picture was written, 1 when any was not, 64 for a\n"
              "usage error, 128 + its number when a signal stopped the run (Ctrl-C: 130).");
}

bool parse_mode(const std::string& text, int& width, int& height)
{
    unsigned w = 0, h = 0;
    char tail = 0;
    // The %c catches trailing text: "640x480" converts two fields and passes, "640x480x" converts
    // three and is refused. Zero is refused because a mode_width of 0 stands for no --mode at all.
    // On failure width and height are left untouched.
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
        // Both fields are set anew each time, so the last --save on the command line decides.
        o.list_formats = value == "help";
        o.format = find_format(value);
        if (!o.format && !o.list_formats)
            usage_error("unknown format \"" + value + "\"");
    } else if (name == "--out") {
        struct stat st;
        if (value.empty() || stat(value.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            usage_error("--out wants an existing directory, not \"" + value + "\"");
        // The closing slash lets file names be appended to out_dir directly.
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
        // Only a leading "--" makes an option: "-", "-x" and an empty argument are taken as files.
        // After a bare "--" everything is a file, so pictures whose names begin with "--" can be
        // given.
        if (files_only || arg.compare(0, 2, "--") != 0) {
            o.files.push_back(arg);
            continue;
        }
        size_t equals = arg.find('=');
        // For "--out=pics" the name is "--out" and the value "pics". Without "=", equals is npos
        // and substr returns the whole argument. The plain flags are compared with arg, not name,
        // so "--force=1" ends as a usage error.
        std::string name = arg.substr(0, equals);
        bool bare = equals == std::string::npos;
        if (arg == "--") {
            files_only = true;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--gif87") {
            o.gif87 = true;
        } else if (arg == "--gif89") {
            o.gif87 = false;
        } else if (arg == "--cut") {
            o.cut = true;
        } else if (arg == "--vga" || arg == "--ega") {
            if (o.table != TABLE_AT_START)
                usage_error("--vga and --ega exclude each other");
            o.table = arg == "--vga" ? TABLE_VGA : TABLE_EGA;
        } else if (name == "--save" || name == "--out" || name == "--mode") {
            if (bare && i + 1 >= argc)
                usage_error(name + " wants a value");
            // A bare option consumes the next argument whatever it looks like, even one beginning
            // with "--"; the check above ensures there is one.
            apply_option(o, name, bare ? argv[++i] : arg.substr(equals + 1));
        } else {
            usage_error("--save takes --out, --force, --cut, --gif87, --gif89, --vga, --ega and "
                        "--mode, not " +
                        arg);
        }
    }
    return o;
}

// The table and mode asked for, checked against the block: F4's table for EGA Paint, the
// entry of --mode. Usage errors end the run before any picture.
void check_mode_options(ConvertOptions& o, const ModeStructures* block)
{
    // Settled before the search below, so that a size given with --mode is looked up in the
    // 16-colour table alone for such a format.
    if (o.table == TABLE_AT_START && o.format->needs_ega_paint_mode)
        o.table = TABLE_EGA;
    if (o.format->needs_ega_paint_mode && o.table == TABLE_VGA)
        usage_error(std::string(o.format->name) + " needs a 16-colour mode of at most 480 lines");
    if (o.mode_width == 0)
        return;
    if (block == nullptr)
        usage_error("--mode: this build has no mode tables");
    int index = -1;
    // With no table asked for, the 256-colour one is searched first, so a size found in both is
    // taken from there. The table is set only on a hit, which keeps it paired with the index and
    // lets the error below name the table that was asked for.
    if (o.table != TABLE_EGA &&
        (index = reachable_entry(block->vga_modes, o.mode_width, o.mode_height)) >= 0)
        o.table = TABLE_VGA;
    else if (o.table != TABLE_VGA &&
             (index = reachable_entry(block->ega_modes, o.mode_width, o.mode_height)) >= 0)
        o.table = TABLE_EGA;
    std::string mode = std::to_string(o.mode_width) + "x" + std::to_string(o.mode_height);
    if (index < 0)
        usage_error("no mode " + mode + " in the " +
                    (o.table == TABLE_VGA   ? "256-colour table"
                     : o.table == TABLE_EGA ? "16-colour table"
                                            : "mode tables"));
    if (o.format->needs_ega_paint_mode && o.mode_height > EGA_PAINT_MAX_LINES)
        usage_error(std::string(o.format->name) + " needs a 16-colour mode of at most 480 lines");
    o.mode_index = index;
}

} // namespace

ConvertOptions convert_options(int argc, char** argv, const ModeStructures* block)
{
    ConvertOptions o = take_options(argc, argv);
    // Help is handled before the file check, since "--save help" needs no pictures.
    if (o.list_formats) {
        print_formats();
        std::exit(EXIT_HELP_SHOWN);
    }
    if (o.files.empty())
        usage_error("--save wants the pictures to convert");
    check_mode_options(o, block);
    return o;
}

std::string printable(const std::string& text)
{
    std::string shown;
    // The loop header does not advance i; both ways through the body must do so, or the loop would
    // not end.
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length. 0 marks a byte that cannot start
        // one: a continuation byte or 0xF8 and above.
        size_t length = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xE  ? 3
                        : (c >> 3) == 0x1E ? 4
                                           : 0;
        // The length test comes first, so the loop after it never reads past the end of text.
        bool whole = length != 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        uint32_t code = 0;
        if (whole) {
            // The mask strips the length bits from a lead byte: 0x1F for two bytes, 0x0F for
            // three, 0x07 for four. One byte is taken as it is, because 0x7F >> 1 would lose bit 6
            // of a letter. C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
            code = length == 1 ? c : c & (0x7F >> length);
            for (size_t k = 1; k < length; ++k)
                code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // Indexed by length, this refuses overlong forms: C0 AF decodes to 0x2F, below the 0x80
        // that two bytes must reach.
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
        if (!whole || control || code < smallest[length] || code > 0x10FFFF ||
            (code >= 0xD800 && code < 0xE000)) {
            shown += '?';
            // A complete but refused sequence becomes one "?". After a broken one only a single
            // byte is skipped, so the next is judged afresh: E2 followed by "A" shows as "?A".
            i += whole ? length : 1;
            continue;
        }
        shown.append(text, i, length);
        i += length;
    }
    return shown;
}
