#include "writers/writer.h"

#include <cstdio>
#include <cstring>

#include "base/key_codes.h"
#include "base/messages.h"
#include "base/picture_state.h"
#include "base/program_exit.h"
#include "base/text_services.h"
#include "base/time_of_day.h"
#include "display/palette_bank.h"
#include "display/screen_transfer.h"

constexpr uint16_t STRIP_LINES = STRIP_LAST_LINE + 1;
constexpr uint16_t MAX_PARAGRAPHS_64K = 4096;
constexpr uint16_t PLANE_COUNT = 4;
constexpr uint16_t TYPED_NAME_LENGTH = 12; // eight characters, a dot and three more
constexpr uint16_t NAME_FIELD_COLUMN = 15; // just after "New filename ?"
constexpr int PROMPT_SIZE = OUTPUT_NAME_SIZE + 32;

constexpr uint16_t ROW_QUESTION = 0;
constexpr uint16_t ROW_NEW_NAME = 1;
constexpr uint16_t ROW_PACKING = 2;
constexpr uint16_t ROW_STAND_BY = 3;
constexpr uint16_t ROW_RESULT = 4;
constexpr uint16_t ROW_CONTINUE = 5;

constexpr uint16_t PAUSE_HUNDREDTHS = 30;
constexpr uint32_t PAUSE_QUERY_LIMIT = 100000; // a clock that stands still still ends the pause

// The strip is as wide as the screen: under x2 zoom view_width is half of it, and the prompts run
// on past that half.
static uint16_t strip_width()
{
    const uint16_t view = picture.view_width > 0 ? uint16_t(picture.view_width) : 0;
    return picture.screen_width > view ? picture.screen_width : view;
}

static uint32_t strip_bytes()
{
    const uint32_t width = strip_width();
    if (width == 0)
        return 0;
    if (picture.mode_256)
        return STRIP_LINES * width;
    return uint32_t(PLANE_COUNT) * STRIP_LINES * ((width - 1) / 8 + 1);
}

// The 16-colour copies work in whichever bank is mapped; a read-back of a late line of a
// 1024 x 768 picture leaves bank 1 there, so the strip's bank is mapped first.
// A block too small for the strip (one a writer took itself) is left alone rather than overrun.
static bool strip_fits(const WriterState& state, uint16_t width)
{
    return state.far_block && width > 0 && uint32_t(state.far_paragraphs) * 16 >= strip_bytes();
}

static void map_strip_bank()
{
    current_bank = 0;
    select_bank();
}

void save_strip(WriterState& state)
{
    const uint16_t width = strip_width();
    if (!strip_fits(state, width))
        return;
    if (picture.mode_256) {
        copy_from_screen_256(state.far_block, 0, 0, 0, width - 1, STRIP_LAST_LINE);
    } else {
        map_strip_bank();
        copy_from_screen_16(state.far_block, 0, 0, 0, width - 1, STRIP_LAST_LINE);
    }
}

void restore_strip(WriterState& state)
{
    const uint16_t width = strip_width();
    if (!strip_fits(state, width))
        return;
    if (picture.mode_256) {
        copy_to_screen_256(state.far_block, 0, 0, 0, width - 1, STRIP_LAST_LINE);
    } else {
        map_strip_bank();
        copy_to_screen_16(state.far_block, 0, 0, 0, width - 1, STRIP_LAST_LINE);
    }
}

UnderResultLines under_result_lines;

// The BIOS draws characters 8 scan lines high in 200-line modes, 14 in 350-line modes, else 16.
static uint16_t character_height()
{
    if (picture.screen_height <= 200)
        return 8;
    return picture.screen_height <= 350 ? 14 : 16;
}

static uint32_t rectangle_bytes(uint16_t width, uint16_t lines)
{
    if (picture.mode_256)
        return uint32_t(lines) * width;
    return uint32_t(PLANE_COUNT) * lines * ((width - 1) / 8 + 1);
}

// Keeps the screen under rows 4 and 5 before the result lines are drawn there. Without the
// memory for it the report is drawn all the same.
static void keep_under_result_lines()
{
    release_under_result_lines();
    UnderResultLines& kept = under_result_lines;
    kept.width = strip_width();
    kept.first_line = uint16_t(ROW_RESULT * character_height());
    kept.last_line = uint16_t((ROW_CONTINUE + 1) * character_height() - 1);
    if (kept.width == 0 || kept.first_line >= picture.screen_height)
        return;
    if (kept.last_line >= picture.screen_height)
        kept.last_line = uint16_t(picture.screen_height - 1);
    const uint32_t bytes =
        rectangle_bytes(kept.width, uint16_t(kept.last_line - kept.first_line + 1));
    if (bytes > 0xFFFF || largest_free_paragraphs() < (bytes + 15) / 16)
        return;
    kept.far_block = alloc_paragraphs(uint16_t((bytes + 15) / 16));
    if (!kept.far_block)
        return;
    if (picture.mode_256) {
        copy_from_screen_256(kept.far_block, 0, 0, kept.first_line, kept.width - 1, kept.last_line);
    } else {
        map_strip_bank();
        copy_from_screen_16(kept.far_block, 0, 0, kept.first_line, kept.width - 1, kept.last_line);
    }
}

void restore_under_result_lines()
{
    UnderResultLines& kept = under_result_lines;
    if (!kept.far_block)
        return;
    if (picture.mode_256) {
        copy_to_screen_256(kept.far_block, 0, 0, kept.first_line, kept.width - 1, kept.last_line);
    } else {
        map_strip_bank();
        copy_to_screen_16(kept.far_block, 0, 0, kept.first_line, kept.width - 1, kept.last_line);
    }
    release_under_result_lines();
}

void release_under_result_lines()
{
    if (under_result_lines.far_block)
        free_paragraphs(under_result_lines.far_block);
    under_result_lines = UnderResultLines{};
}

void draw_text(uint16_t row, uint16_t col, uint8_t colour, const char* text)
{
    for (; *text; ++text, ++col) {
        set_cursor(row, col);
        write_char(uint8_t(*text), colour, 1);
    }
}

static int to_upper(int key)
{
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

uint8_t ask_yes_no(uint16_t row, uint16_t col, const char* question)
{
    const uint8_t colour = uint8_t(picture.text_color);
    draw_text(row, col, colour, question);
    for (;;) {
        const int key = console_getch();
        if (key < 0) // no more input: the file is kept as it is named
            return 'N';
        const int answer = to_upper(key);
        write_char(uint8_t(answer), colour, 1);
        if (answer == 'Y' || answer == 'N')
            return uint8_t(answer);
    }
}

void read_name(char* buffer, uint8_t colour, uint16_t max)
{
    const uint16_t cursor = get_cursor();
    const uint16_t row = high_byte(cursor);
    uint16_t col = low_byte(cursor);
    uint16_t length = 0;
    buffer[0] = '\0';
    for (;;) {
        const int key = console_getch();
        if (key < 0 || key == KEY_ENTER)
            break;
        if (key == KEY_BACKSPACE) {
            if (length > 0) {
                --col;
                set_cursor(row, col);
                write_char(' ', colour, 1);
                buffer[--length] = '\0';
            }
        } else if (key == KEY_EXTENDED) {
            if (console_getch() < 0)
                break;
        } else if (length < max) {
            write_char(uint8_t(key), colour, 1);
            ++col;
            set_cursor(row, col);
            buffer[length++] = char(key);
        }
    }
    buffer[length] = '\0';
}

void writer_pause()
{
    const uint32_t start = time_of_day();
    for (uint32_t query = 0; query < PAUSE_QUERY_LIMIT; ++query) {
        if (hundredths_since(start) >= PAUSE_HUNDREDTHS)
            return;
    }
}

void announce_packing(WriterState& state, const char* format_name)
{
    char line[PROMPT_SIZE];
    snprintf(line, sizeof line, "Packing data into %s format", format_name);
    const uint8_t colour = uint8_t(picture.text_color);
    draw_text(ROW_PACKING, 0, colour, line);
    draw_text(ROW_STAND_BY, 0, colour, "Please stand by.");
    writer_pause();
    restore_strip(state);
}

// An overlong name is cut before its extension, so the file still gets the format's extension.
static void set_output_name(WriterState& state, const char* name, const char* extension)
{
    const int room = int(sizeof state.output_name) - 1 - int(strlen(extension));
    snprintf(state.output_name, sizeof state.output_name, "%.*s%s", room > 0 ? room : 0, name,
             extension);
}

// A name that DOS knows as a file: a link counts as well, even one that leads nowhere, since
// the save would replace it.
static bool output_name_exists(const WriterState& state)
{
    const int attribute = file_attributes(state.output_name);
    return attribute >= 0 && !(attribute & FILE_ATTR_DIRECTORY);
}

// "C:\PICS\X.PCX" -> 8, "C:X.PCX" -> 2, "X.PCX" -> 0.
static size_t directory_part_length(const char* name)
{
    size_t length = 0;
    for (size_t i = 0; name[i]; ++i)
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':')
            length = i + 1;
    return length;
}

// Takes a far block that holds the whole strip, as much as 64 KB when DOS has it. When DOS has
// less than the strip needs the save is refused as "not enough memory", so that no copy runs
// past the block's end.
static int16_t take_far_block(WriterState& state)
{
    const uint32_t needed = (strip_bytes() + 15) / 16;
    const uint16_t largest = largest_free_paragraphs();
    if (needed > largest)
        return ERR_MEMORY;
    uint16_t ask = largest < MAX_PARAGRAPHS_64K ? largest : MAX_PARAGRAPHS_64K;
    if (ask < needed)
        ask = uint16_t(needed);
    state.far_block = alloc_paragraphs(ask);
    if (!state.far_block)
        return ERR_MEMORY;
    state.far_paragraphs = ask;
    return 0;
}

WriterState* save_in_progress = nullptr;

static void delete_temporary(WriterState& state)
{
    if (!state.temporary_name[0])
        return;
    char name[TEMPORARY_NAME_SIZE];
    memcpy(name, state.temporary_name, sizeof name);
    state.temporary_name[0] = '\0'; // a delete that ends the program is not tried again
    file_delete(name);
}

// The save's own file and its companion's go; the files of their names stay as they were.
static void delete_temporaries(WriterState& state)
{
    delete_temporary(state);
    if (state.companion)
        delete_temporary(*state.companion);
}

void abandon_save()
{
    WriterState* state = save_in_progress;
    if (!state)
        return;
    // The handle is let go first, its buffer unwritten: a close that fails enters the
    // critical-error handler, which comes back here and finds only the files to delete.
    if (FileStream* file = state->output_file) {
        state->output_file = nullptr;
        stream_discard(file);
    }
    save_in_progress = nullptr;
    delete_temporaries(*state);
}

int16_t writer_begin(WriterState& state, const char* base_name, const char* extension,
                     uint16_t near_size, WriterState* companion)
{
    state = WriterState{};
    state.companion = companion;
    save_in_progress = &state;
    abandon_work = abandon_save;
    restore_under_result_lines();
    if (take_far_block(state) < 0)
        return ERR_MEMORY;
    if (near_largest_free() < near_size) {
        console_print_line("No near mem");
        return ERR_MEMORY;
    }
    state.near_buffer = static_cast<uint8_t*>(near_malloc(near_size));
    if (!state.near_buffer)
        return ERR_MEMORY;
    state.near_size = near_size;
    state.byte_position = state.near_buffer;
    state.word_position = state.near_buffer;
    save_strip(state);

    set_output_name(state, base_name, extension);
    const uint8_t colour = uint8_t(picture.text_color);
    while (output_name_exists(state)) {
        restore_strip(state);
        char question[PROMPT_SIZE];
        snprintf(question, sizeof question, "%s %s", state.output_name, "exists. Change name?  ");
        if (ask_yes_no(ROW_QUESTION, 0, question) == 'N')
            return 0;
        draw_text(ROW_NEW_NAME, 0, colour, "New filename ?             ");
        set_cursor(ROW_NEW_NAME, NAME_FIELD_COLUMN);
        char typed[TYPED_NAME_LENGTH + 1];
        read_name(typed, colour, TYPED_NAME_LENGTH);
        set_output_name(state, typed, strchr(typed, '.') ? "" : extension);
    }
    return 0;
}

int16_t writer_create(WriterState& state)
{
    const int attribute = file_attributes(state.output_name);
    if (attribute >= 0 && (attribute & (FILE_ATTR_READ_ONLY | FILE_ATTR_DIRECTORY)))
        return ERR_OUTPUT;
    const size_t directory_length = directory_part_length(state.output_name);
    memcpy(state.temporary_name, state.output_name, directory_length);
    state.temporary_name[directory_length] = '\0';
    state.output_file = stream_open_temporary(state.temporary_name);
    if (!state.output_file) {
        state.temporary_name[0] = '\0';
        return ERR_OUTPUT;
    }
    return 0;
}

int16_t writer_open(WriterState& state, const char* base_name, const char* extension,
                    uint16_t near_size, const char* format_name, WriterState* companion)
{
    const int16_t status = writer_begin(state, base_name, extension, near_size, companion);
    if (status < 0)
        return status;
    announce_packing(state, format_name);
    return writer_create(state);
}

int16_t writer_close(WriterState& state)
{
    FileStream* file = state.output_file;
    if (!file)
        return ERR_FILE;
    const bool written = stream_flush(file) == 0 && stream_commit(file) == 0;
    state.output_file = nullptr; // so that a close that fails finds nothing left to close
    const bool closed = stream_close(file) == 0;
    return written && closed ? 0 : int16_t(ERR_FILE);
}

// The complete file takes the output's name; a file of that name is replaced in the same step.
static int16_t put_in_place(WriterState& state)
{
    if (file_rename(state.temporary_name, state.output_name, true) != 0)
        return ERR_OUTPUT;
    state.temporary_name[0] = '\0';
    return 0;
}

// The buffer's bytes go to the file; 0, or ERR_FILE when the write falls short.
static int16_t write_buffered(WriterState& state, uint32_t bytes)
{
    if (stream_write(state.output_file, state.near_buffer, bytes) != bytes)
        return ERR_FILE;
    return 0;
}

int16_t put_bytes(WriterState& state, const uint8_t* data, uint16_t count, uint16_t limit)
{
    if (!state.near_buffer || !state.output_file)
        return ERR_FILE;
    if (limit > state.near_size)
        limit = state.near_size;
    if (uint32_t(state.byte_fill) + count > limit && flush_bytes(state) < 0)
        return ERR_FILE;
    if (count > limit) { // more than the buffer holds at once goes straight to the file
        if (stream_write(state.output_file, data, count) != count)
            return ERR_FILE;
        return 0;
    }
    memcpy(state.byte_position, data, count);
    state.byte_position += count;
    state.byte_fill += count;
    return int16_t(state.byte_fill);
}

int16_t flush_bytes(WriterState& state)
{
    if (!state.near_buffer || !state.output_file || write_buffered(state, state.byte_fill) < 0)
        return ERR_FILE;
    state.byte_fill = 0;
    state.byte_position = state.near_buffer;
    return 0;
}

int16_t put_words(WriterState& state, const uint16_t* data, uint16_t count, uint16_t limit)
{
    if (!state.near_buffer || !state.output_file)
        return ERR_FILE;
    if (limit > state.near_size / 2)
        limit = state.near_size / 2;
    if (uint32_t(state.word_fill) + count > limit && flush_words(state) < 0)
        return ERR_FILE;
    if (count > limit) { // cut into buffer loads, each written at once
        while (count > 0) {
            const uint16_t part = count < limit ? count : limit;
            for (uint16_t i = 0; i < part; ++i) {
                state.near_buffer[2 * i] = low_byte(data[i]);
                state.near_buffer[2 * i + 1] = high_byte(data[i]);
            }
            if (write_buffered(state, 2u * part) < 0)
                return ERR_FILE;
            data += part;
            count -= part;
        }
        return 0;
    }
    uint8_t* to = state.word_position;
    for (uint16_t i = 0; i < count; ++i) { // words go to the file low byte first
        *to++ = low_byte(data[i]);
        *to++ = high_byte(data[i]);
    }
    state.word_position = to;
    state.word_fill += count;
    return int16_t(state.word_fill);
}

int16_t flush_words(WriterState& state)
{
    if (!state.near_buffer || !state.output_file || write_buffered(state, 2u * state.word_fill) < 0)
        return ERR_FILE;
    state.word_fill = 0;
    state.word_position = state.near_buffer;
    return 0;
}

void ega_to_rgb(uint8_t* table)
{
    constexpr uint8_t LEVEL = 85; // EGA intensities 0, 85, 170 and 255
    for (int i = 0; i < 16; ++i) {
        const uint8_t v = picture.ega_palette[i];
        table[3 * i] = uint8_t(LEVEL * (2 * (v >> 2 & 1) + (v >> 5 & 1)));
        table[3 * i + 1] = uint8_t(LEVEL * (2 * (v >> 1 & 1) + (v >> 4 & 1)));
        table[3 * i + 2] = uint8_t(LEVEL * (2 * (v & 1) + (v >> 3 & 1)));
    }
}

void writer_end(WriterState& state, int16_t status)
{
    // A close that fails has lost the stream's last bytes: the file is incomplete.
    if (state.output_file) {
        const int16_t closed = writer_close(state);
        if (status >= 0)
            status = closed;
    }
    // Only with every file of the save complete do they replace the old ones.
    if (status >= 0 && state.companion)
        status = put_in_place(*state.companion);
    if (status >= 0 && state.temporary_name[0])
        status = put_in_place(state);
    delete_temporaries(state);
    save_in_progress = nullptr;
    abandon_work = nullptr;
    if (state.far_block) {
        free_paragraphs(state.far_block);
        state.far_block = 0;
    }
    if (state.near_buffer) {
        near_free(state.near_buffer);
        state.near_buffer = nullptr;
    }

    keep_under_result_lines();
    const uint8_t colour = uint8_t(picture.text_color);
    char line[PROMPT_SIZE];
    if (status >= 0) {
        snprintf(line, sizeof line, "%s %s", "File saved as", state.output_name);
        draw_text(ROW_RESULT, 0, colour, line);
    } else if (status == ERR_MEMORY) {
        draw_text(ROW_RESULT, 0, colour, "Not enough memory");
    } else if (status == ERR_OUTPUT) {
        snprintf(line, sizeof line, "%s %s", "Can't open", state.output_name);
        draw_text(ROW_RESULT, 0, colour, line);
    } else if (status == ERR_FILE) {
        draw_text(ROW_RESULT, 0, colour, "File error, disk probably full");
    }
    draw_text(ROW_CONTINUE, 0, colour, "Press Enter to continue");
    if (status < 0)
        console_getch();
}
