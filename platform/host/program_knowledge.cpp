/*
 * Works out from a block's mode tables which entry a picture is shown in and which one holds it
 * whole, and turns such a choice into menu keys, a key script and a command line. lines_held gives
 * the memory limit that holds_whole tests, and smallest_whole_entry picks among the entries that
 * pass; program_selection follows the start rules instead and does not ask whether the picture
 * fits. The keys for an entry go in front of the save keys in run_keys, and the finished script
 * becomes one argument of the run. An index means something only together with the flag that names
 * its table.
 */
#include "platform/host/program_knowledge.h"

namespace {

const char ANY_NAME[] = "*.???"; // "?" also matches nothing at a part's end
const char GIF89_SWITCH[] = "/9";

constexpr uint16_t SMALL_PICTURE_WIDTH = 320; // pictures the program shows in the first entry
constexpr uint16_t SMALL_PICTURE_HEIGHT = 200;
constexpr uint16_t TALLEST_START_MODE = 480;
constexpr int VGA_16_COLOUR_START = 1; // a VGA's 640 x 480 entry of the 16-colour table

const ModeEntry* table_of(const ModeStructures& block, bool vga_table)
{
    return vga_table ? block.vga_modes : block.ega_modes;
}

} // namespace

// A Paradise board of 1 MB: its bank register reaches all of it in the 256-colour modes. The
// signature stays the stored block's own, which marks it alone in the program file.
const ModeStructures LARGER_BOARD = {
    "",
    "PARADISE VGA 1024",
    "PARADISE",
    16,
    {
        {1, 1, 0x0013, 0, 0, 0, 320, 200, 256},
        {1, 1, 0x005E, 0, 0, 0, 640, 400, 256},
        {1, 1, 0x005F, 0, 0, 0, 640, 480, 256},
        {1, 1, 0x005C, 0, 0, 0, 800, 600, 256},
        {1, 1, 0x0060, 0, 0, 0, 1024, 768, 256},
    },
    {
        {0, 0, 0x0010, 0, 0, 0, 640, 350, 16},
        {0, 0, 0x0012, 0, 0, 0, 640, 480, 16},
        {0, 1, 0x0058, 0, 0, 0, 800, 600, 16},
        {0, 1, 0x005D, 0, 0, 0, 1024, 768, 16},
    },
};
const char LARGER_BOARD_NOTE[] = "on a Paradise board of 1 MB";

int reachable_entry(const ModeEntry* table, int width, int height)
{
    // The bound is tested first, so a table with every entry in use is not read past its end. Of
    // two entries of the same size the lower index is returned.
    for (int i = 0; i < MODE_TABLE_SIZE && table[i].width != 0; ++i)
        if (table[i].width == width && table[i].height == height)
            return i;
    return -1;
}

uint32_t lines_held(const ModeStructures& block, bool vga_table, const ModeEntry& entry)
{
    // A 256-colour pixel takes one byte; in 16 colours a byte holds eight pixels of a plane, so
    // 640 pixels take 80 bytes.
    uint32_t bytes_per_line = vga_table ? entry.width : entry.width / 8u;
    // An unused entry, or a 16-colour width below 8, would otherwise divide by zero.
    if (bytes_per_line == 0)
        return 0;
    uint16_t banks = block.banks;
    uint16_t reachable = chip_set_banks(chip_set_of(block));
    // Memory beyond what the chip set's bank register reaches does not count in the 256-colour
    // modes; the 16-colour table keeps the block's own figure.
    if (vga_table && banks > reachable)
        banks = reachable;
    return uint32_t(banks) * BANK_BYTES / bytes_per_line;
}

bool holds_whole(const ModeStructures& block, bool vga_table, const ModeEntry& entry,
                 uint16_t width, uint16_t height)
{
    // The height is checked against display memory, not the screen: a 320 x 400 picture passes in
    // a 320 x 200 mode if memory holds 400 lines. The width must fit the screen itself.
    return entry.width >= width && lines_held(block, vga_table, entry) >= height;
}

int program_selection(const ModeStructures& block, bool vga_table, uint16_t width, uint16_t height)
{
    if (!vga_table)
        return VGA_16_COLOUR_START;
    // Both sides must fit: 320 x 200 gets the first entry, 320 x 201 goes on to the search.
    if (width <= SMALL_PICTURE_WIDTH && height <= SMALL_PICTURE_HEIGHT)
        return 0;
    int index = 0;
    // The last entry of at most 480 lines wins, whatever its width, and entries with no height are
    // passed over without ending the search. In LARGER_BOARD that is index 2, 640 x 480. If none
    // qualifies, the first entry stays.
    for (int i = 1; i < MODE_TABLE_SIZE; ++i)
        if (block.vga_modes[i].height != 0 && block.vga_modes[i].height <= TALLEST_START_MODE)
            index = i;
    return index;
}

int smallest_whole_entry(const ModeStructures& block, bool vga_table, uint16_t width,
                         uint16_t height)
{
    const ModeEntry* table = table_of(block, vga_table);
    int best = -1;
    for (int i = 0; i < MODE_TABLE_SIZE && table[i].width != 0; ++i) {
        uint32_t pixels = uint32_t(table[i].width) * table[i].height;
        // The strict comparison keeps the earlier of two entries with equally many pixels.
        if (holds_whole(block, vga_table, table[i], width, height) &&
            (best < 0 || pixels < uint32_t(table[best].width) * table[best].height))
            best = i;
    }
    return best;
}

std::string keys_for_entry(const ModeChoice& choice)
{
    std::string keys = choice.vga_table ? "" : "{F4}";
    // One F5 fewer than the table has entries reaches the first from wherever the selection
    // stands, so the F6 presses can count from 0. An index of 2 adds two of them; -1 adds none and
    // gives the keys of entry 0, so callers must rule it out beforehand.
    for (int i = 1; i < MODE_TABLE_SIZE; ++i)
        keys += "{F5}";
    for (int i = 0; i < choice.index; ++i)
        keys += "{F6}";
    return keys + "{F7}";
}

std::string entry_name(const ModeEntry& entry, bool vga_table)
{
    return std::to_string(entry.width) + "x" + std::to_string(entry.height) + "x" +
           (vga_table ? "256" : "16");
}

// Every format the converter offers. A question's answer that a mode does not ask for reaches
// the viewing loop, where Y and N do nothing.
const std::vector<SaveFormat> SAVE_FORMATS = {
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

std::string run_keys(const std::string& mode_keys, const std::string& format_keys,
                     const std::string& report_file)
{
    // The file name goes into the braces as it stands, so it must not be empty or contain a brace,
    // or parse_script refuses the script. The mode is reported before the save keys are typed, the
    // text after them.
    return mode_keys + "{Enter}{mode:" + report_file + "}" + format_keys + "{text:" + report_file +
           "}{Esc}{Esc}";
}

std::vector<std::string> run_command_line(const std::string& program, const std::string& keys,
                                          const std::string& picture_dir, bool gif87)
{
    std::vector<std::string> arguments = {program, "--headless", "--keys", keys,
                                          picture_dir + ANY_NAME};
    if (!gif87)
        arguments.push_back(GIF89_SWITCH);
    return arguments;
}
