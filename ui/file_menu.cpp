// The menu of matching files: four columns of twenty on the text screen, a bar, marks in the
// order they were made, viewing, the slide show of the marks, picture information, help and the
// mode keys.
#include "ui/file_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/key_codes.h"
#include "base/messages.h"
#include "base/mode_config.h"
#include "base/picture_state.h"
#include "base/program_exit.h"
#include "base/run_state.h"
#include "base/text_services.h"
#include "platform/runtime_library.h"
#include "ui/menu_header.h"
#include "ui/view.h"

// Lets the user pick pictures from a sorted list of directory matches and hands the chosen ones to
// the loader it is given. file_menu builds the list, then repeats a cycle of drawing the screen
// and reading keys until a handler asks for a redraw or for leaving. The list, the page bounds,
// the bar and the marks are shared globals, and entries are named by their index in the sorted
// list, so marks stay valid as long as the list is not sorted again. Drawing goes in a fixed
// order: page bounds first, then the entries, then the bar, because the bar is made by swapping
// the colours already on the screen.
MenuEntry* menu_list = nullptr;
int16_t file_count = 0;
int16_t page_top = 0;
// Inclusive, like page_top; on a short list it is the last entry's index and not the end of a full
// page.
int16_t page_last = 0;
int16_t bar_index = 0;
// Indexes into menu_list in the order the marks were made, which is also the order of viewing and
// of the slide show.
int16_t marked_list[MENU_CAPACITY];
int16_t marked_count = 0;
bool message_shown = false;

namespace {

constexpr int MENU_TITLE_SIZE = FULL_SPEC_SIZE + 8;
constexpr int SEARCH_SPEC_SIZE = FULL_SPEC_SIZE + 8;
constexpr int INFO_SIZE = 80;
constexpr int MESSAGE_BLANKS = MESSAGE_SIZE - 1;
constexpr int TITLE_CENTRE = 40;
constexpr int ELLIPSIS_LENGTH = 3;
constexpr uint16_t HELP_ROW = 23;
constexpr uint16_t MODE_KEYS_ROW = 24;
constexpr uint16_t COMMAND_COLUMN = 4;
constexpr uint16_t TEXT_MODE = 0x0003;
constexpr uint16_t FIND_NORMAL_FILES = 0;
constexpr uint32_t SIZE_ROUNDING = 500;
constexpr uint32_t SIZE_UNIT = 1000;
constexpr uint32_t SIZE_SHOWN_LIMIT = 9999;
constexpr int32_t SLIDE_DELAY = 5;
constexpr int16_t EGA_COLOUR_LIMIT = 16;
constexpr int16_t VIEW_ESC = 10;

// The extensions that a specification ending in ".*" is narrowed to.
const char* const MENU_EXTENSIONS[] = {"GIF"};
const char LIST_CUT_MESSAGE[] = "Only the first 500 files are listed";
static_assert(MENU_CAPACITY == 500, "the message names the menu's capacity");
static_assert(sizeof LIST_CUT_MESSAGE <= MESSAGE_SIZE, "the message fits the message line");

char menu_title[MENU_TITLE_SIZE];

// What a key asks of the menu loop once it has been handled.
enum MenuNext { STAY, REDRAW, REDRAW_KEEP_MODE, LEAVE };

uint8_t to_capital(int ch)
{
    uint8_t byte = uint8_t(ch);
    return byte >= 'a' && byte <= 'z' ? uint8_t(byte - 'a' + 'A') : byte;
}

// One key; an extended key's scan code is read too, so that no half of it is left behind.
void swallow_key()
{
    if (console_getch() == 0)
        console_getch();
}

int16_t last_index()
{
    return int16_t(file_count - 1);
}

// Both page bounds are inclusive, so page_top and page_last must be up to date before an entry is
// drawn.
bool on_page(int16_t index)
{
    return index >= page_top && index <= page_last;
}

// An index off the page is ignored, so callers may pass entries that are not in view. Entries run
// down the columns: with page_top 0, index 45 goes to row 45 % 20 + 2 = 7 and column 45 / 20 * 20
// = 40.
void draw_entry(int16_t index, uint8_t attr)
{
    if (!on_page(index) || index < 0 || index >= file_count)
        return;
    int k = index - page_top;
    write_text(uint16_t(k % MENU_ROWS + MENU_FIRST_ROW),
               uint16_t(k / MENU_ROWS * MENU_COLUMN_WIDTH), attr, menu_list[index].text);
}

int16_t marked_position(int16_t index)
{
    for (int16_t i = 0; i < marked_count; i++)
        if (marked_list[i] == index)
            return i;
    return -1;
}

void show_message(const char* text)
{
    write_text(MESSAGE_ROW, 0, ATTR_RED, text);
    message_shown = true;
}

// Overwrites the row with MESSAGE_SIZE - 1 blanks, so the longest message the line takes is
// covered whatever its length was.
void clear_message()
{
    char blanks[MESSAGE_BLANKS + 1];
    memset(blanks, ' ', MESSAGE_BLANKS);
    blanks[MESSAGE_BLANKS] = '\0';
    write_text(MESSAGE_ROW, 0, ATTR_RED, blanks);
    message_shown = false;
}

void make_entry(MenuEntry& entry, const DiskTransferArea& dta)
{
    // Rounds to the nearest thousand: 1499 bytes give 1K, 1500 give 2K and 499 give 0K. The cap
    // below keeps the number to four digits, so the text and its terminator just fill the record.
    uint32_t thousands = (dta.size + SIZE_ROUNDING) / SIZE_UNIT;
    if (thousands > SIZE_SHOWN_LIMIT)
        thousands = SIZE_SHOWN_LIMIT;
    snprintf(entry.text, sizeof entry.text, "%-12.12s %3uK", dta.name, unsigned(thousands));
}

int compare_entries(const void* a, const void* b)
{
    // The name leads the text and is padded with blanks, so this sorts by name. Names with the
    // same first character end up next to each other, which jump_to_letter relies on.
    return strcmp(static_cast<const MenuEntry*>(a)->text, static_cast<const MenuEntry*>(b)->text);
}

// The searches the menu makes: a specification ending in ".*" once per listed extension,
// any other once as it stands. The "*" is taken off the caller's text.
int search_specs(char* spec, char specs[][SEARCH_SPEC_SIZE], int room)
{
    size_t length = strlen(spec);
    if (length < 2 || strcmp(spec + length - 2, ".*") != 0) {
        snprintf(specs[0], SEARCH_SPEC_SIZE, "%s", spec);
        return 1;
    }
    // Cuts the "*" and keeps the dot, so "*.*" becomes "*." and the loop below makes "*.GIF" from
    // it.
    spec[length - 1] = '\0';
    int made = 0;
    for (const char* extension : MENU_EXTENSIONS) {
        if (made == room)
            break;
        snprintf(specs[made++], SEARCH_SPEC_SIZE, "%s%s", spec, extension);
    }
    return made;
}

// Counts up to one past the menu's capacity, so that a directory with more files shows.
int16_t count_matches(char specs[][SEARCH_SPEC_SIZE], int spec_count)
{
    int16_t count = 0;
    DiskTransferArea dta;
    // The count stops at 501, which is enough to tell a full list from a cut one and keeps the
    // total within 16 bits.
    for (int s = 0; s < spec_count; s++)
        for (int found = dos_findfirst(specs[s], FIND_NORMAL_FILES, &dta);
             found == 0 && count <= MENU_CAPACITY; found = dos_findnext(&dta))
            count++;
    return count;
}

// The list is counted first and then read into a block of exactly its size, so the rest of
// the near heap stays in one piece for the picture loads. True when the directory holds more
// files than the menu takes.
bool build_list(char* spec)
{
    // The title is made before search_specs runs, because that call shortens the caller's text and
    // the heading would lose its "*".
    snprintf(menu_title, sizeof menu_title, "%s FILES", spec);
    constexpr int SPEC_ROOM = sizeof MENU_EXTENSIONS / sizeof MENU_EXTENSIONS[0];
    char specs[SPEC_ROOM][SEARCH_SPEC_SIZE];
    int spec_count = search_specs(spec, specs, SPEC_ROOM);
    int16_t expected = count_matches(specs, spec_count);
    const bool cut = expected > MENU_CAPACITY;
    if (cut)
        expected = MENU_CAPACITY;
    if (expected == 0) {
        console_print_line("No files found");
        exit_program(EXIT_NO_FILES);
    }
    // Allocates for the counted number and no more; file_menu frees the block when the user
    // leaves.
    menu_list = static_cast<MenuEntry*>(near_malloc(size_t(expected) * sizeof(MenuEntry)));
    if (!menu_list) {
        console_print_line("Not enough memory");
        library_exit(EXIT_NORMAL);
    }
    file_count = 0;
    // The directory is searched a second time, and the room left is passed on so that files added
    // since the count cannot run past the block. If files have gone, file_count ends lower than
    // expected, and zero is handled like an empty directory.
    for (int s = 0; s < spec_count; s++)
        file_count = int16_t(file_count + read_directory(specs[s], menu_list + file_count,
                                                         int16_t(expected - file_count)));
    if (file_count == 0) {
        near_free(menu_list);
        menu_list = nullptr;
        console_print_line("No files found");
        exit_program(EXIT_NO_FILES);
    }
    // Sorting comes before the first mark or bar position is set, since both are indexes into the
    // sorted order.
    qsort(menu_list, size_t(file_count), sizeof(MenuEntry), compare_entries);
    page_top = 0;
    bar_index = 0;
    marked_count = 0;
    page_last = file_count - 1 < MENU_PAGE - 1 ? last_index() : int16_t(MENU_PAGE - 1);
    return cut;
}

void set_text_mode()
{
    // Setting the BIOS text mode also clears the screen, so callers draw straight afterwards
    // without clearing it themselves.
    call_video_bios(TEXT_MODE, 0, 0, 0);
    hide_cursor(1);
}

void redraw_in_place()
{
    // The clear is needed because the header writes "LOCK" when the lock is on but does not blank
    // it when it is off.
    clear_text_screen();
    draw_menu(page_top, page_last);
    toggle_bar(bar_index);
}

void mark_or_unmark()
{
    // Marking and unmarking redraw the entry without the bar, so the bar is put back before the
    // move. When the bar then leaves, swapping the colours back leaves the new mark colour in
    // place. On the last entry the bar stays where it is.
    int16_t position = marked_position(bar_index);
    if (position >= 0)
        unmark_entry(bar_index, position);
    else
        mark_entry(bar_index);
    toggle_bar(bar_index);
    if (bar_index != last_index())
        menu_move(1);
}

bool begins_with(int16_t index, uint8_t key)
{
    return uint8_t(menu_list[index].text[0]) == key;
}

void jump_to_letter(uint8_t key)
{
    // Repeated presses walk through the entries of one letter and then wrap. With matches at 3, 4
    // and 5, the bar goes 3, 4, 5 and back to 3, because entry 6 fails the test and the search
    // restarts from the top. Without a match the bar does not move. The bound on next is tested
    // before its entry is read.
    int16_t next = int16_t(bar_index + 1);
    if (begins_with(bar_index, key) && next < file_count && begins_with(next, key)) {
        menu_move(1);
        return;
    }
    for (int16_t i = 0; i < file_count; i++) {
        if (begins_with(i, key)) {
            menu_move(int16_t(i - bar_index));
            return;
        }
    }
}

// Loads an entry with SHOW_DIRECT; its status, negative when the load failed.
int16_t load_entry(int16_t entry, ShowFunction show, bool* graphics_shown)
{
    // A path that does not fit returns here, before the loader runs, so graphics_shown keeps its
    // value. The flag is set but not reset, so an earlier picture still counts when a later one
    // fails.
    int16_t status = build_picture_path(entry);
    if (status < 0)
        return status;
    picture.zoom = 0;
    status = show(picture_path, SHOW_DIRECT);
    // Open and format failures come before any mode is set; a decoder fault comes after.
    if (status >= 0 || status < ERR_MEMORY)
        *graphics_shown = true;
    return status;
}

MenuNext view_files(ShowFunction show)
{
    bool graphics_shown = false;
    int16_t status;
    // Without marks the entry under the bar is viewed; otherwise the marked ones are taken in
    // order until a failure or a VIEW_ESC result from view_picture.
    if (marked_count == 0) {
        status = load_entry(bar_index, show, &graphics_shown);
        if (status >= 0)
            status = view_picture(picture_path, status, show);
    } else {
        status = 0;
        for (int16_t i = 0; i < marked_count; i++) {
            status = load_entry(marked_list[i], show, &graphics_shown);
            if (status < 0)
                break;
            status = view_picture(picture_path, status, show);
            if (status == VIEW_ESC)
                break;
        }
    }
    // Marks are dropped after a viewing without errors. After a failure they stay, so the user can
    // correct the selection.
    if (status >= 0) {
        marked_count = 0;
        return REDRAW;
    }
    // The message needs the menu's text screen back when a picture was shown first.
    if (graphics_shown) {
        set_text_mode();
        draw_menu(page_top, page_last);
        toggle_bar(bar_index);
    }
    report_status(status, false, picture_path);
    message_shown = true;
    return STAY;
}

void wait_for_delay(int32_t t0)
{
    // A busy wait that does not look at the keyboard; a key pressed meanwhile is found by the
    // check after it. The caller takes t0 before loading, so loading counts towards the delay: a
    // load of 3 seconds leaves about 2 to wait, and one of 6 leaves none.
    while (time_seconds() - t0 < SLIDE_DELAY) {
    }
}

MenuNext slide_show(ShowFunction show)
{
    if (marked_count == 0) {
        show_message("No files marked for slides");
        return STAY;
    }
    slides_active = true;
    bool first = true;
    bool key_read = false;
    bool failed = false;
    int16_t status = 0;
    // Goes round the marks until a key or a failure. The first picture is loaded straight to the
    // screen; later ones are loaded into memory while the previous one stays visible, and are then
    // shown from there.
    while (!key_read && !failed) {
        for (int16_t i = 0; i < marked_count && !key_read && !failed; i++) {
            int16_t path_status = build_picture_path(marked_list[i]);
            int32_t t0 = time_seconds();
            picture.zoom = 0;
            if (first) {
                first = false;
                status = path_status < 0 ? path_status : show(picture_path, SHOW_DIRECT);
                if (status < 0)
                    report_status(status, true, picture_path);
                continue;
            }
            status = path_status < 0 ? path_status : show(picture_path, SHOW_TO_MEMORY);
            // Codes below ERR_FILE end the show at once. Other negative codes are reported after
            // the delay and the picture is skipped, with status reset to 0 so that the round goes
            // on.
            if (status < ERR_FILE) {
                failed = true;
                break;
            }
            wait_for_delay(t0);
            if (console_kbhit()) {
                swallow_key();
                key_read = true;
            }
            if (status < 0) {
                report_status(status, true, picture_path);
                status = 0;
            } else {
                show(picture_path, SHOW_FROM_MEMORY);
            }
        }
        // A negative status gets here when the first picture failed and no other followed it in
        // the round, as with a single mark; without this test the same bad file would be tried
        // again.
        if (status < 0)
            failed = true;
    }
    slides_active = false;
    if (key_read) {
        marked_count = 0;
        return REDRAW;
    }
    // A failed load ends the show; its message goes on the menu's line once the menu is back.
    set_text_mode();
    picture.zoom = 0;
    draw_menu(page_top, page_last);
    toggle_bar(bar_index);
    report_status(status, false, picture_path);
    message_shown = true;
    return STAY;
}

void picture_information(ShowFunction show)
{
    int16_t result = build_picture_path(bar_index);
    // A result of zero or more from SHOW_INFO is used below as the number of distinct EGA colours,
    // so it must be kept until the text is made.
    if (result >= 0)
        result = show(picture_path, SHOW_INFO);
    if (result < 0) {
        report_status(result, false, picture_path);
        message_shown = true;
        return;
    }
    char info[INFO_SIZE];
    int length = snprintf(info, sizeof info, "Pic = %dx%dx%d colors", picture.pic_width,
                          picture.pic_height, picture.color_count);
    // The second part is added for EGA modes when the picture has more than 16 colours. snprintf
    // returns the length it wanted, so the test against INFO_SIZE keeps the remaining size from
    // wrapping round when the first part was cut.
    if (!use_vga_modes && picture.color_count > EGA_COLOUR_LIMIT && length > 0 &&
        length < INFO_SIZE)
        snprintf(info + length, sizeof info - size_t(length), ", %d unique EGA colors", result);
    show_message(info);
}

MenuNext extended_key(uint8_t scan, ShowFunction show)
{
    switch (scan) {
    case SCAN_F1:
        show_help(false);
        swallow_key();
        // Help is wiped here because REDRAW_KEEP_MODE makes file_menu skip the mode set that would
        // otherwise clear the screen.
        clear_text_screen();
        return REDRAW_KEEP_MODE;
    case SCAN_F2: return slide_show(show);
    case SCAN_F3: picture_information(show); return STAY;
    case SCAN_F4:
        toggle_vga_ega();
        redraw_in_place();
        return STAY;
    case SCAN_F5:
        next_lower_size();
        redraw_in_place();
        return STAY;
    case SCAN_F6:
        next_higher_size();
        redraw_in_place();
        return STAY;
    case SCAN_F7:
        toggle_lock();
        redraw_in_place();
        return STAY;
    case SCAN_UP: menu_move(-1); return STAY;
    case SCAN_DOWN: menu_move(1); return STAY;
    // A column holds MENU_ROWS entries, so moving by that many keeps the bar on its row.
    case SCAN_LEFT: menu_move(-MENU_ROWS); return STAY;
    case SCAN_RIGHT: menu_move(MENU_ROWS); return STAY;
    case SCAN_PGUP: menu_move(-MENU_PAGE); return STAY;
    case SCAN_PGDN: menu_move(MENU_PAGE); return STAY;
    default: return STAY;
    }
}

MenuNext menu_key(ShowFunction show)
{
    int first = console_getch();
    // An extended key arrives as a zero followed by its scan code. The old message is cleared
    // before the key acts, so a message that the key itself puts up, such as the one from F3,
    // stays.
    if (first == 0) {
        if (message_shown)
            clear_message();
        return extended_key(uint8_t(console_getch()), show);
    }
    uint8_t key = to_capital(first);
    switch (key) {
    case KEY_ESC: return LEAVE;
    case KEY_ENTER: return view_files(show);
    case KEY_SPACE: mark_or_unmark(); return STAY;
    default: jump_to_letter(key); return STAY;
    }
}

// The title is centred on column 40 and keeps a blank between itself and the board line: a
// title too long for that loses its front, marked "...", as the messages' names do.
void draw_title()
{
    // A board line of 24 columns gives 2 * (40 - 1 - 24) + 1 = 31. A title of 31 then starts at
    // column 40 - 15 = 25, which leaves column 24 blank. A longer one keeps its last 28 characters
    // behind the dots, and with room for 3 or fewer it is not drawn.
    int room = 2 * (TITLE_CENTRE - 1 - board_line_length()) + 1;
    int length = int(strlen(menu_title));
    const char* title = menu_title;
    char shortened[MENU_TITLE_SIZE];
    if (length > room) {
        if (room <= ELLIPSIS_LENGTH)
            return;
        snprintf(shortened, sizeof shortened, "...%s",
                 menu_title + length - (room - ELLIPSIS_LENGTH));
        title = shortened;
        length = room;
    }
    write_text(0, uint16_t(TITLE_CENTRE - length / 2), ATTR_PLAIN, title);
}

} // namespace

int16_t read_directory(const char* spec, MenuEntry* first, int16_t room)
{
    DiskTransferArea dta;
    int16_t made = 0;
    // The room is tested before an entry is written, so a room of zero writes nothing.
    for (int found = dos_findfirst(spec, FIND_NORMAL_FILES, &dta);
         found == 0 && made < MENU_CAPACITY && made < room; found = dos_findnext(&dta))
        make_entry(first[made++], dta);
    return made;
}

// Does not clear the screen or draw the bar. The bounds should be page_top and page_last, since
// draw_entry places entries by those globals and not by these arguments.
void draw_menu(int16_t top, int16_t last)
{
    draw_mode_header();
    draw_title();
    for (int16_t i = top; i <= last && i < file_count; i++)
        draw_entry(i, ATTR_PLAIN);
    write_text(HELP_ROW, COMMAND_COLUMN, ATTR_PLAIN,
               "SPACE to mark/unmark, ENTER=show, ESC=quit, F1=Help, F2=Slides, F3=Info");
    write_text(MODE_KEYS_ROW, COMMAND_COLUMN, ATTR_PLAIN,
               "F4=VGA/EGA toggle, F5/F6=next lower/higher screen size, F7=lock toggle");
    // Marked entries are drawn a second time over their plain text, so this loop has to follow the
    // first.
    for (int16_t i = 0; i < marked_count; i++)
        if (marked_list[i] >= top && marked_list[i] <= last)
            draw_entry(marked_list[i], ATTR_MARKED);
}

void toggle_bar(int16_t index)
{
    if (!on_page(index) || index < 0 || index >= file_count)
        return;
    int k = index - page_top;
    set_cursor(uint16_t(k % MENU_ROWS + MENU_FIRST_ROW),
               uint16_t(k / MENU_ROWS * MENU_COLUMN_WIDTH));
    // Reads the colour at the entry's first character and swaps its foreground and background: 6
    // becomes 0x60, and 0x60 becomes 6 again. A second call therefore removes the bar and brings
    // back the plain or marked colour. The brightness and blink bits are dropped.
    uint8_t attr = read_attribute();
    uint8_t swapped = uint8_t(((attr & 0x70) >> 4) | ((attr & 0x07) << 4));
    draw_entry(index, swapped);
}

void mark_entry(int16_t index)
{
    if (marked_count >= MENU_CAPACITY || marked_position(index) >= 0)
        return;
    marked_list[marked_count++] = index;
    draw_entry(index, ATTR_MARKED);
}

void unmark_entry(int16_t index, int16_t position)
{
    if (position < 0 || position >= marked_count)
        return;
    // Closes the gap so the other marks keep their order; with four marks and position 1, two are
    // moved down. The ranges overlap, hence memmove.
    memmove(&marked_list[position], &marked_list[position + 1],
            size_t(marked_count - position - 1) * sizeof marked_list[0]);
    marked_count--;
    draw_entry(index, ATTR_PLAIN);
}

void menu_move(int16_t delta)
{
    // A move past either end is refused and not shortened, so page down does nothing when fewer
    // than 80 entries follow the bar.
    int16_t n = int16_t(bar_index + delta);
    if (n < 0 || n > last_index())
        return;
    bool paged = false;
    if (delta > 0 && n > page_last) {
        // Steps of up to one column scroll by one column: down from 79 to 80 turns page 0-79 into
        // one that starts at 20. Longer jumps start the page at the target's column, so 10 to 90
        // gives 80 before the end of the list is considered.
        page_top =
            delta <= MENU_ROWS ? int16_t(page_top + MENU_ROWS) : int16_t(n / MENU_ROWS * MENU_ROWS);
        paged = true;
    } else if (delta < 0 && n < page_top) {
        page_top = int16_t(n / MENU_ROWS * MENU_ROWS);
        paged = true;
    }
    if (paged) {
        page_last = int16_t(page_top + MENU_PAGE - 1);
        if (page_last > last_index()) {
            // The last page always shows four columns ending with the last entry's column.
            page_last = last_index();
            // With 100 entries, a page starting at 80 would show one column; the start becomes 80
            // - 60 = 20, so entries 20 to 99 are shown. The target stays in view because the page
            // still reaches the last entry.
            page_top = int16_t(last_index() / MENU_ROWS * MENU_ROWS - (MENU_PAGE - MENU_ROWS));
            if (page_top < 0)
                page_top = 0;
        }
        clear_text_screen();
        draw_menu(page_top, page_last);
    }
    if (n != bar_index) {
        toggle_bar(n);
        // After a page change the old bar is already gone with the cleared screen, and toggling it
        // would draw a second bar if that entry is still in view.
        if (!paged)
            toggle_bar(bar_index);
        bar_index = n;
    }
}

int16_t build_picture_path(int16_t entry)
{
    char name[MENU_ENTRY_SIZE];
    size_t length = 0;
    // The name ends at its first padding blank or after 12 characters. An index outside the list
    // gives an empty name, so the path is then just dir_part.
    if (entry >= 0 && entry < file_count)
        while (length < MENU_NAME_WIDTH && menu_list[entry].text[length] != ' ' &&
               menu_list[entry].text[length] != '\0') {
            name[length] = menu_list[entry].text[length];
            length++;
        }
    name[length] = '\0';
    int needed = snprintf(picture_path, PICTURE_PATH_SIZE, "%s%s", dir_part, name);
    // snprintf returns the length without the terminator, so a result equal to PICTURE_PATH_SIZE
    // already means a cut path.
    return needed < PICTURE_PATH_SIZE ? 0 : ERR_OPEN;
}

int16_t file_menu(char* spec, ShowFunction show)
{
    bool list_cut = build_list(spec);
    message_shown = false;
    bool keep_mode = false;
    for (;;) {
        if (!keep_mode)
            set_text_mode();
        picture.zoom = 0;
        draw_menu(page_top, page_last);
        toggle_bar(bar_index);
        if (list_cut) { // said once, over the first menu
            show_message(LIST_CUT_MESSAGE);
            list_cut = false;
        }
        MenuNext next = STAY;
        // Handlers that return STAY have updated the screen themselves; other results leave this
        // loop for a full redraw or the exit.
        while (next == STAY)
            next = menu_key(show);
        if (next == LEAVE) {
            near_free(menu_list);
            menu_list = nullptr;
            return 0;
        }
        keep_mode = next == REDRAW_KEEP_MODE;
    }
}
