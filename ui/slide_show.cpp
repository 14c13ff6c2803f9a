// Single-file mode, and the slide show driven by a command file.
#include "ui/slide_show.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/picture_state.h"
#include "base/program_exit.h"
#include "base/run_state.h"
#include "base/text_services.h"
#include "platform/runtime_library.h"
#include "ui/view.h"

namespace {

constexpr uint16_t COMMAND_BUFFER_SIZE = 5000;
constexpr int SLIDE_NAME_SIZE = 14; // 13 characters and the terminating zero
constexpr int COMMAND_PATH_SIZE = FILE_NAME_SIZE + 5;
constexpr int OPEN_MESSAGE_SIZE = COMMAND_PATH_SIZE + 16;
constexpr int16_t DEFAULT_DELAY = 5;
constexpr int32_t LONGEST_DELAY = 32767;
constexpr uint16_t TEXT_MODE = 0x0003;
constexpr uint8_t END_OF_TEXT = 0x1A; // Ctrl-Z
constexpr uint8_t END_OF_BYTES = 0xFF;
constexpr uint8_t BLANK = 0x20;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;

struct SlideList {
    char* names = nullptr; // SLIDE_NAME_SIZE bytes per entry
    int16_t room = 0;      // entries allocated: the words of the file
    int16_t count = 0;     // entries filled: the picture lines
    int16_t delay = DEFAULT_DELAY;
};

bool ends_text(uint8_t byte)
{
    return byte == END_OF_TEXT || byte == END_OF_BYTES;
}

// A line ends at its CR; an LF, the end of the text or the end of the bytes read also end it,
// so a file with other line ends never runs one name into the next.
bool ends_line(uint8_t byte)
{
    return byte == CR || byte == LF || ends_text(byte);
}

int16_t count_words(const uint8_t* bytes, uint32_t size)
{
    int16_t words = 0;
    uint32_t i = 0;
    while (i < size && !ends_text(bytes[i])) {
        if (bytes[i] <= BLANK) {
            i++;
            continue;
        }
        words++;
        while (i < size && bytes[i] > BLANK && !ends_text(bytes[i]))
            i++;
    }
    return words;
}

uint8_t to_capital(uint8_t byte)
{
    return byte >= 'a' && byte <= 'z' ? uint8_t(byte - 'a' + 'A') : byte;
}

// "D", one blank, then the seconds up to the line's end: blanks and other non-digits are
// passed over; below 1 becomes 1. Returns the position after the line.
uint32_t read_delay_line(const uint8_t* bytes, uint32_t size, uint32_t i, int16_t* delay)
{
    int32_t value = 0;
    for (i += 2; i < size && !ends_line(bytes[i]); i++) {
        if (bytes[i] >= '0' && bytes[i] <= '9') {
            value = value * 10 + (bytes[i] - '0');
            if (value > LONGEST_DELAY)
                value = LONGEST_DELAY;
        }
    }
    *delay = int16_t(value < 1 ? 1 : value);
    return i;
}

// A picture line: its first 13 characters name the picture, the rest of the line is passed
// over. Returns the position after the line.
uint32_t read_picture_line(const uint8_t* bytes, uint32_t size, uint32_t i, SlideList& list)
{
    char* name = nullptr;
    if (list.count < list.room)
        name = list.names + list.count++ * SLIDE_NAME_SIZE;
    int length = 0;
    for (; i < size && !ends_line(bytes[i]); i++)
        if (name && length < SLIDE_NAME_SIZE - 1)
            name[length++] = char(bytes[i]);
    if (name)
        name[length] = '\0';
    return i;
}

void parse_commands(const uint8_t* bytes, uint32_t size, SlideList& list)
{
    uint32_t i = 0;
    while (i < size && !ends_text(bytes[i])) {
        if (bytes[i] <= BLANK) {
            i++;
            continue;
        }
        if (to_capital(bytes[i]) == 'D' && i + 1 < size && bytes[i + 1] == BLANK)
            i = read_delay_line(bytes, size, i, &list.delay);
        else
            i = read_picture_line(bytes, size, i, list);
    }
}

// Reads the command file into the list; 0, or ERR_MEMORY.
int16_t read_command_file(FileStream* file, SlideList& list)
{
    uint8_t* buffer = static_cast<uint8_t*>(near_malloc(COMMAND_BUFFER_SIZE));
    if (!buffer) {
        stream_close(file);
        return ERR_MEMORY;
    }
    uint32_t size = stream_read(file, buffer, COMMAND_BUFFER_SIZE);
    list.room = count_words(buffer, size);
    near_free(buffer);

    list.names =
        static_cast<char*>(near_malloc(size_t(list.room > 0 ? list.room : 1) * SLIDE_NAME_SIZE));
    if (!list.names) {
        stream_close(file);
        return ERR_MEMORY;
    }
    buffer = static_cast<uint8_t*>(near_malloc(COMMAND_BUFFER_SIZE));
    if (!buffer) {
        near_free(list.names);
        list.names = nullptr;
        stream_close(file);
        return ERR_MEMORY;
    }
    stream_seek(file, 0, SEEK_SET);
    size = stream_read(file, buffer, COMMAND_BUFFER_SIZE);
    parse_commands(buffer, size, list);
    stream_close(file);
    near_free(buffer);
    return 0;
}

// picture_path = dir_part and the name; ERR_OPEN, with the path cut, when it does not fit.
int16_t build_slide_path(const char* name)
{
    int needed = snprintf(picture_path, PICTURE_PATH_SIZE, "%s%s", dir_part, name);
    return needed < PICTURE_PATH_SIZE ? 0 : ERR_OPEN;
}

void wait_until(int32_t t0, int16_t delay)
{
    while (time_seconds() - t0 < delay) {
    }
}

int16_t run_show(const SlideList& list, ShowFunction show)
{
    int16_t status = 1;
    bool first = true;
    while (status >= 0) {
        for (int16_t i = 0; i < list.count; i++) {
            picture.zoom = 0;
            int16_t path_status = build_slide_path(list.names + i * SLIDE_NAME_SIZE);
            int32_t t0 = time_seconds();
            if (first) {
                first = false;
                status = path_status < 0 ? path_status : show(picture_path, SHOW_DIRECT);
                continue;
            }
            status = path_status < 0 ? path_status : show(picture_path, SHOW_TO_MEMORY);
            if (status < 0)
                return status;
            wait_until(t0, list.delay);
            bool stop = false;
            if (console_kbhit()) {
                if (console_getch() == 0)
                    console_getch();
                stop = true;
            }
            show(picture_path, SHOW_FROM_MEMORY);
            if (stop)
                return status;
        }
    }
    return status;
}

} // namespace

int16_t show_one_file(const char* name, ShowFunction show)
{
    char path[CURRENT_PATH_SIZE];
    int needed = snprintf(path, sizeof path, "%s%s", dir_part, name);
    bool fits = needed >= 0 && needed < CURRENT_PATH_SIZE;
    if (fits && !file_extension(path)) {
        size_t length = strlen(path);
        needed = snprintf(path + length, sizeof path - length, ".GIF");
        fits = needed >= 0 && length + size_t(needed) < sizeof path;
    }
    // A path longer than the loader keeps is refused as a file that cannot be opened.
    int16_t status = fits ? show(path, SHOW_DIRECT) : int16_t(ERR_OPEN);
    if (status < 0)
        report_status(status, true, path);
    if (keep_screen)
        library_exit(status);
    if (status < 0)
        return status;
    status = view_picture(path, status, show);
    return status > 0 ? 0 : status;
}

int16_t run_slide_file(const char* name, ShowFunction show)
{
    char path[COMMAND_PATH_SIZE];
    snprintf(path, sizeof path, "%s%s", name, strchr(name, '.') ? "" : ".sld");
    FileStream* file = stream_open(path, "rb");
    if (!file) {
        char message[OPEN_MESSAGE_SIZE];
        snprintf(message, sizeof message, "Can't open %s", path);
        console_print_line(message);
        exit_program(EXIT_SLIDE_FILE_MISSING);
    }
    SlideList list;
    int16_t status = read_command_file(file, list);
    if (status < 0)
        return status;
    if (list.count == 0) {
        // Nothing to show: the show ends at once, and main reports the command file.
        near_free(list.names);
        size_t length = strnlen(path, sizeof path);
        if (length > PICTURE_PATH_SIZE - 1)
            length = PICTURE_PATH_SIZE - 1;
        memcpy(picture_path, path, length);
        picture_path[length] = '\0';
        return ERR_FILE;
    }
    status = run_show(list, show);
    call_video_bios(TEXT_MODE, 0, 0, 0);
    near_free(list.names);
    return status;
}
