/*
 * Tests the display adapter and turns the DOS command line into a RunMode plus shared globals: the
 * path pieces, the search pattern and the option flags. The adapter test has to run first, since
 * it sets use_vga_modes, which "/E" may then clear. Arguments are taken left to right; a bare one
 * is split, rebuilt as a pattern and tried on the disk to tell a menu from a single picture. A
 * bare argument or "/@" sets the mode anew, so the last of them decides.
 */
#include "app/command_line.h"

#include <cstring>

#include "base/messages.h"
#include "base/mode_config.h"
#include "base/program_exit.h"
#include "platform/pc.h"
#include "platform/runtime_library.h"

static const int FUNCTIONALITY_BUFFER_SIZE = 64;
static const uint8_t VGA_INFO_FUNCTION = 0x1B;
static const uint8_t MODE_12H_SUPPORTED = 0x04; // byte 2 of the static functionality table
static const uint8_t MODE_13H_SUPPORTED = 0x08;
static const uint8_t EGA_INFO_REQUEST = 0x10;

static const char DEFAULT_SPEC[] = "*.*";
static const char DEFAULT_EXTENSION[] = ".*";
static const char PICTURE_EXTENSION[] = ".GIF";

[[noreturn]] static void no_adapter()
{
    console_print_line("You need an EGA with 128K or more video memory to run this program");
    library_exit(EXIT_NO_ADAPTER);
}

// The EGA query is made only when the BIOS does not know function 1Bh. The widths are written as
// well because a width of 0 marks a mode as not in use.
void check_adapter()
{
    vga_present = false;
    use_vga_modes = false;
    ega_index = 0;

    uint8_t state[FUNCTIONALITY_BUFFER_SIZE] = {};
    Regs r{};
    r.ax = make_word(VGA_INFO_FUNCTION, 0);
    r.bx = 0;
    r.data = state;
    int10(r);
    // AL comes back as 1Bh only if the BIOS supports the call, so state must not be read before
    // this test.
    if (low_byte(r.ax) == VGA_INFO_FUNCTION) {
        // The state block begins with a far pointer (offset, segment) to the functionality table.
        uint16_t table_offset = make_word(state[1], state[0]);
        uint16_t table_segment = make_word(state[3], state[2]);
        uint8_t modes = mem_read(table_segment, uint16_t(table_offset + 2));
        if (modes & MODE_12H_SUPPORTED) {
            mode_structures.ega_modes[1].width = 640;
            ega_index = 1;
        }
        if (modes & MODE_13H_SUPPORTED) {
            mode_structures.vga_modes[0].width = 320;
            vga_present = true;
            use_vga_modes = true;
        }
        return;
    }
    r = Regs{};
    r.ax = 0x1200;
    r.bx = EGA_INFO_REQUEST;
    int10(r);
    // An EGA BIOS replaces BL with its memory size code, 0 to 3; a BL still at 10h means that none
    // answered.
    if (low_byte(r.bx) == EGA_INFO_REQUEST)
        no_adapter();
}

// Every piece of an argument is copied with its length checked against the buffer it goes to;
// an argument that does not fit is refused as a whole.
[[noreturn]] static void argument_too_long(const char* argument)
{
    console_print("Argument too long: ");
    console_print_line(argument);
    library_exit(EXIT_ARGUMENT_REFUSED);
}

struct Argument {
    const char* text; // upper-cased, as the user typed it
    int length;
};

// count leaves out the terminating zero, so count == size is refused too: a 13-byte buffer takes
// 12 characters. A negative count would reach memcpy as a huge unsigned length.
static void set_text(char* to, int size, const char* from, int count, const Argument& arg)
{
    if (count < 0 || count >= size)
        argument_too_long(arg.text);
    memcpy(to, from, count);
    to[count] = 0;
}

static void add_text(char* to, int size, const char* from, const Argument& arg)
{
    int used = int(strlen(to));
    int count = int(strlen(from));
    if (used + count >= size)
        argument_too_long(arg.text);
    memcpy(to + used, from, count + 1);
}

static void upper_case(char* text)
{
    for (; *text != 0; text++)
        if (*text >= 'a' && *text <= 'z')
            *text = char(*text - 'a' + 'A');
}

static void reset_command_line_state()
{
    dir_part[0] = 0;
    memcpy(file_name, DEFAULT_SPEC, sizeof DEFAULT_SPEC);
    memcpy(full_spec, DEFAULT_SPEC, sizeof DEFAULT_SPEC);
    memcpy(ext_part, DEFAULT_EXTENSION, sizeof DEFAULT_EXTENSION);
    keep_screen = false;
    accept_gif89 = false;
}

// Where a bare argument splits. A character the argument lacks counts as at position 0.
struct ArgumentShape {
    int last_dot;
    int separator; // the later of the last "\" and the last ":"
    bool wildcard;
};

static ArgumentShape shape_of(const Argument& arg)
{
    ArgumentShape shape = {0, 0, false};
    int last_colon = 0;
    int last_backslash = 0;
    for (int i = 0; i < arg.length; i++) {
        switch (arg.text[i]) {
        case '.': shape.last_dot = i; break;
        case ':': last_colon = i; break;
        case '\\': last_backslash = i; break;
        case '*':
        case '?': shape.wildcard = true; break;
        }
    }
    shape.separator = last_colon > last_backslash ? last_colon : last_backslash;
    // Plain ".." has its last dot at 1 and would pass for a file name if the separator stayed 0.
    // With separator 1, split_argument makes it the directory "..\".
    if (shape.separator == 0 && strncmp(arg.text, "..", 2) == 0)
        shape.separator = 1; // ".." names the parent directory
    return shape;
}

// Walks back from the last dot to the start of the name. In "A\B.GIF" the dot is at 3 and the walk
// stops at 2, giving "A\", "B.GIF" and the extension ".GIF".
static void split_named_file(const Argument& arg, const ArgumentShape& shape)
{
    const char* a = arg.text;
    set_text(ext_part, EXT_PART_SIZE, a + shape.last_dot, arg.length - shape.last_dot, arg);
    int name_start = shape.last_dot;
    while (name_start > 0 && a[name_start - 1] != '\\' && a[name_start - 1] != ':' &&
           a[name_start - 1] != '.')
        name_start--;
    if (name_start != 0)
        set_text(dir_part, DIR_PART_SIZE, a, name_start, arg);
    set_text(file_name, FILE_NAME_SIZE, a + name_start, arg.length - name_start, arg);
}

// A dot after the last separator means a file name, and a wildcard without such a dot a pattern.
// Anything else is taken as a directory for now: "PICS" becomes "PICS\" and file_name stays as it
// was.
static void split_argument(const Argument& arg, const ArgumentShape& shape)
{
    const char* a = arg.text;
    if (shape.last_dot > shape.separator) {
        split_named_file(arg, shape);
    } else if (shape.wildcard) {
        if (shape.separator > 0) {
            set_text(dir_part, DIR_PART_SIZE, a, shape.separator + 1, arg);
            set_text(file_name, FILE_NAME_SIZE, a + shape.separator + 1,
                     arg.length - shape.separator - 1, arg);
        } else {
            set_text(file_name, FILE_NAME_SIZE, a, arg.length, arg);
        }
    } else {
        set_text(dir_part, DIR_PART_SIZE, a, arg.length, arg);
    }
    // A drive alone ("C:") stays as it is: it names the drive's current directory, as in DOS.
    int dir_length = int(strlen(dir_part));
    if (dir_length > 0 && dir_part[dir_length - 1] != '\\' && dir_part[dir_length - 1] != ':')
        add_text(dir_part, DIR_PART_SIZE, "\\", arg);
}

// A name without a dot gets ext_part, so "A\*" is searched as "A\*.*" while ext_part has its
// default. An empty name, as after "A?\", gets "*" first.
static void build_full_spec(const Argument& arg)
{
    set_text(full_spec, FULL_SPEC_SIZE, dir_part, int(strlen(dir_part)), arg);
    add_text(full_spec, FULL_SPEC_SIZE, file_name, arg);
    if (file_name[0] == 0)
        add_text(full_spec, FULL_SPEC_SIZE, "*", arg);
    if (strchr(file_name, '.') == nullptr)
        add_text(full_spec, FULL_SPEC_SIZE, ext_part, arg);
}

// The disk settles what the argument means. "PICS" is first tried as "PICS\*.*"; if no file
// matches, the split is redone from the original text and the result is the single picture
// "PICS.GIF".
static RunMode take_bare_argument(const char* text)
{
    Argument arg = {text, int(strlen(text))};
    ArgumentShape shape = shape_of(arg);
    split_argument(arg, shape);
    build_full_spec(arg);

    DiskTransferArea dta;
    // Finding a file is not enough for a menu: "SUN.GIF" may exist, but its pattern has no "*".
    if (dos_findfirst(full_spec, 0, &dta) == 0 && strchr(full_spec, '*') != nullptr) {
        set_text(file_name, FILE_NAME_SIZE, full_spec, int(strlen(full_spec)), arg);
        return RUN_MENU;
    }
    // A single picture: the argument itself names it.
    if (shape.separator > 0) {
        set_text(dir_part, DIR_PART_SIZE, text, shape.separator + 1, arg);
        set_text(file_name, FILE_NAME_SIZE, text + shape.separator + 1,
                 arg.length - shape.separator - 1, arg);
    } else {
        dir_part[0] = 0;
        set_text(file_name, FILE_NAME_SIZE, text, arg.length, arg);
    }
    // The dots in "..\SUN" are no extension: last_dot is 1 and separator 2, so the name becomes
    // "SUN.GIF".
    if (shape.last_dot <= shape.separator)
        add_text(file_name, FILE_NAME_SIZE, PICTURE_EXTENSION, arg);
    return RUN_ONEFILE;
}

// Only the character after the "/" counts, except for "/E" and "/EGA...".
static void take_switch(char* text, RunMode* mode)
{
    // A lone "/" has a zero here and is ignored like an unknown letter. "/?" and "/C" end the
    // program, so later arguments are not read.
    switch (text[1]) {
    case '?': show_help(true); break;
    case '@': {
        Argument arg = {text, int(strlen(text))};
        set_text(file_name, FILE_NAME_SIZE, text + 2, arg.length - 2, arg);
        *mode = RUN_SLIDES;
        break;
    }
    case 'C': list_configuration(); break;
    case 'E':
        if (text[2] == 0)
            use_vga_modes = false;
        else if (strncmp(text + 1, "EGA", 3) == 0)
            read_mode_spec(text + 1);
        break;
    case 'R': keep_screen = true; break;
    case '9': accept_gif89 = true; break;
    }
}

RunMode parse_command_line(int argc, char** argv)
{
    reset_command_line_state();
    // Has to precede the loop: it resets ega_spec_index, which each "/EGA" advances.
    init_mode_selection();
    RunMode mode = RUN_MENU;
    for (int i = 1; i < argc; i++) {
        char* text = argv[i];
        upper_case(text);
        if (text[0] == '/')
            take_switch(text, &mode);
        else
            mode = take_bare_argument(text);
    }
    return mode;
}
