#include "writers/halo.h"

#include <cstring>

#include "base/messages.h"
#include "base/picture_state.h"
#include "base/text_services.h"
#include "platform/runtime_library.h"
#include "writers/picture_lines.h"

constexpr uint16_t PAL_NEAR_SIZE = 3000;
constexpr uint16_t CUT_NEAR_SIZE = 32010;
constexpr uint16_t PAL_HEADER_SIZE = 40;
constexpr uint16_t PAL_BLOCK_SIZE = 512; // readers fetch the palette file in blocks of 512 bytes
constexpr uint16_t PAL_ENTRY_SIZE = 6;   // red, green, blue as 16-bit words
constexpr uint16_t PAL_COMPONENT_MAX = 255;
constexpr uint16_t CUT_HEADER_SIZE = 6;
constexpr uint16_t CUT_RUN_MAX = 127;
constexpr uint8_t CUT_RUN_FLAG = 0x80;

static_assert(PAL_HEADER_SIZE + 78 * PAL_ENTRY_SIZE <= PAL_BLOCK_SIZE, "78 entries in block 0");
static_assert(4 * PAL_BLOCK_SIZE <= PAL_NEAR_SIZE, "a 256-colour palette file fits the buffer");

static void put_word(uint8_t* at, uint16_t value)
{
    at[0] = low_byte(value);
    at[1] = high_byte(value);
}

// The palette header: "AH", version E2h, size 0, file type 0Ah (palette), board 15h, graphics
// mode FFC8h, the highest index and the highest component values, and the palette's name.
static void build_pal_header(uint8_t* at, uint16_t colours)
{
    memset(at, 0, PAL_HEADER_SIZE);
    at[0] = 'A';
    at[1] = 'H';
    put_word(at + 2, 0x00E2);
    at[6] = 0x0A;
    put_word(at + 8, 0x0015);
    put_word(at + 10, 0xFFC8);
    put_word(at + 12, uint16_t(colours - 1));
    put_word(at + 14, PAL_COMPONENT_MAX);
    put_word(at + 16, PAL_COMPONENT_MAX);
    put_word(at + 18, PAL_COMPONENT_MAX);
    memcpy(at + 20, "Dr. Halo", 8);
}

uint16_t build_pal_file(uint8_t* file, uint16_t colours, const uint8_t* palette)
{
    build_pal_header(file, colours);
    uint16_t at = PAL_HEADER_SIZE;
    for (uint16_t i = 0; i < colours; ++i) {
        // An entry never straddles a block end: the rest of the block stays 0.
        if (at % PAL_BLOCK_SIZE + PAL_ENTRY_SIZE > PAL_BLOCK_SIZE) {
            memset(file + at, 0, PAL_BLOCK_SIZE - at % PAL_BLOCK_SIZE);
            at = uint16_t(at + PAL_BLOCK_SIZE - at % PAL_BLOCK_SIZE);
        }
        for (uint16_t c = 0; c < 3; ++c)
            put_word(file + at + 2 * c, palette[3 * i + c]);
        at = uint16_t(at + PAL_ENTRY_SIZE);
    }
    const uint16_t end = uint16_t((at + PAL_BLOCK_SIZE - 1) / PAL_BLOCK_SIZE * PAL_BLOCK_SIZE);
    memset(file + at, 0, end - at);
    return end;
}

uint16_t pack_cut_bytes(const uint8_t* pixels, uint16_t width, uint8_t* packed)
{
    uint16_t out = 2;         // the count word goes in front
    uint16_t group_at = 0;    // where the pending literal group's count byte goes
    uint16_t group_count = 0; // 0: no literal group pending
    uint16_t x = 0;
    while (x < width) {
        const uint8_t value = pixels[x++];
        uint16_t run = 1;
        while (x < width && pixels[x] == value && run < CUT_RUN_MAX) {
            if (group_count) {
                packed[group_at] = uint8_t(group_count);
                group_count = 0;
            }
            ++x;
            ++run;
        }
        if (run >= 2) {
            packed[out++] = uint8_t(CUT_RUN_FLAG + run);
            packed[out++] = value;
            continue;
        }
        if (!group_count)
            group_at = out++;
        packed[out++] = value;
        if (++group_count == CUT_RUN_MAX) {
            packed[group_at] = uint8_t(group_count);
            group_count = 0;
        }
    }
    if (group_count)
        packed[group_at] = uint8_t(group_count);
    packed[out++] = 0;
    put_word(packed, uint16_t(out - 2));
    return out;
}

int16_t pack_cut_line(WriterState& state, const uint8_t* pixels, uint8_t* packed, uint16_t width)
{
    const uint16_t total = pack_cut_bytes(pixels, width, packed);
    return put_bytes(state, packed, total, PUT_LIMIT);
}

// Returns 0 with the palette file written and closed, or a negative status.
static int16_t write_pal_file(WriterState& state)
{
    restore_strip(state); // no notice is shown for the palette file
    free_paragraphs(state.far_block);
    state.far_block = 0;
    if (writer_create(state) < 0)
        return ERR_OUTPUT;
    const uint16_t colours = picture.mode_256 ? 256 : 16;
    if (!picture.mode_256)
        ega_to_rgb(picture.palette);
    const uint16_t size = build_pal_file(state.near_buffer, colours, picture.palette);
    if (stream_write(state.output_file, state.near_buffer, size) != size)
        return ERR_FILE;
    return writer_close(state);
}

static int16_t write_cut_file(WriterState& state, uint8_t* line, uint8_t* packed)
{
    const uint16_t width = picture.fit_width;
    const uint16_t height = picture_line_count();
    uint8_t header[CUT_HEADER_SIZE] = {};
    put_word(header, width);
    put_word(header + 2, height);
    if (stream_write(state.output_file, header, CUT_HEADER_SIZE) != CUT_HEADER_SIZE)
        return ERR_FILE;
    for (uint16_t y = 0; y < height; ++y) {
        read_picture_pixels(y, line);
        if (pack_cut_line(state, line, packed, width) < 0)
            return ERR_FILE;
    }
    if (flush_bytes(state) < 0)
        return ERR_FILE;
    return 0;
}

int16_t save_dr_halo(const char* base_name)
{
    WriterState pal_state{};
    int16_t status = writer_begin(pal_state, base_name, ".PAL", PAL_NEAR_SIZE);
    if (status >= 0)
        status = write_pal_file(pal_state);
    if (status < 0) {
        writer_end(pal_state, status);
        return 0;
    }
    near_free(pal_state.near_buffer);
    pal_state.near_buffer = nullptr;
    // The palette file is complete and closed; it keeps its temporary name, and the old palette
    // file stays, until the cut file is complete too.

    // The line as read back, then the packed line: a pixel costs at most 2 bytes (a literal group
    // of one), then the final 0 and the count word.
    const uint32_t line_size = picture_line_size();
    uint8_t* line = static_cast<uint8_t*>(near_malloc(line_size + 2u * picture.fit_width + 3));
    if (!line) {
        abandon_save();
        return ERR_MEMORY;
    }
    uint8_t* packed = line + line_size;

    WriterState state{};
    status = writer_open(state, base_name, ".CUT", CUT_NEAR_SIZE, "Dr. Halo Cut", &pal_state);
    if (status >= 0)
        status = write_cut_file(state, line, packed);
    near_free(line);
    writer_end(state, status);
    return 0;
}
