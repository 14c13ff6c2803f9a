/*
 * Writes the picture as a .PIC file: a header with the palette, a 16-bit block count, then packed
 * blocks of pixel data, bottom line first. save_pictor sets up the buffers and picks the layout,
 * and write_pictor puts out the head and runs the lines through write_pixel_data. Each line is
 * appended to a BlockGather, which cuts the stream at PICTOR_BLOCK_DATA bytes whatever the line
 * length; a full block is packed into the writer's near buffer and written at once. The block
 * count is known only at the end, so it is first written as 0 and then set by seeking back.
 */
#include "writers/pc_paint.h"

#include "base/messages.h"
#include "base/mode_config.h"
#include "base/picture_state.h"
#include "platform/runtime_library.h"
#include "writers/picture_lines.h"

constexpr uint16_t PICTOR_NEAR_SIZE = 20000; // the packed block with its header
constexpr uint16_t PICTOR_BLOCK_BUFFER = 10000;
constexpr uint16_t PICTOR_BLOCK_HEADER = 5;
constexpr uint16_t PICTOR_HEADER_SIZE = 17;
constexpr uint16_t PICTOR_PALETTE_256 = 768;
constexpr uint16_t PICTOR_PALETTE_16 = 16;
constexpr uint16_t PICTOR_PLANES = 4;
constexpr int SEEK_FROM_START = 0; // the origin of DOS 42h with AL = 0
constexpr uint16_t MODE_LETTER_LINES = 350;

// The most packed bytes a block can need: the marker is met at most 8000 / 256 times, and a lone
// marker costs 2 bytes more than the byte it stands for.
constexpr uint16_t PICTOR_PACKED_MAX = PICTOR_BLOCK_DATA + 2 * (PICTOR_BLOCK_DATA / 256) + 4;
static_assert(PICTOR_BLOCK_HEADER + PICTOR_PACKED_MAX <= PICTOR_NEAR_SIZE, "a block fits");
static_assert(PICTOR_BLOCK_DATA <= PICTOR_BLOCK_BUFFER, "a block fits its buffer");

// The values index PLANE_BYTES, so both must keep the same order.
enum PictorLayout : uint8_t { LAYOUT_8_BIT, LAYOUT_PICTOR_PLANES, LAYOUT_PC_PAINT };
// Header byte 10 by layout: 1 plane of 8 bits, 4 planes of 1 bit (31h), 1 plane of 4 bits.
constexpr uint8_t PLANE_BYTES[] = {8, 0x31, 4};

// One save's gathering of stored bytes into blocks.
struct BlockGather {
    uint8_t* data; // PICTOR_BLOCK_BUFFER bytes
    // Bytes waiting in data; below PICTOR_BLOCK_DATA between calls of gather_line, since a full
    // block is flushed there.
    uint16_t fill;
    // Counts only blocks written in full; it becomes the count stored after the palette.
    uint16_t blocks;
};

static void put_word(uint8_t* at, uint16_t value)
{
    at[0] = low_byte(value);
    at[1] = high_byte(value);
}

// Picks the least frequent byte value of the block, the lowest one on a tie. Of 256 values the
// rarest occurs at most n / 256 times, which is what bounds the packed size; a value absent from
// the data costs no escapes at all.
uint8_t pictor_marker(const uint8_t* data, uint16_t n)
{
    uint16_t counts[256] = {};
    for (uint16_t i = 0; i < n; ++i)
        ++counts[data[i]];
    uint8_t marker = 0;
    for (uint16_t value = 1; value < 256; ++value)
        if (counts[value] < counts[marker])
            marker = uint8_t(value);
    return marker;
}

// With marker 7, the bytes 5 5 5 9 9 7 become 7 3 5, 9 9, 7 1 7: three or more equal bytes turn
// into marker, length, value, while one or two stay as they are. The marker value itself is always
// escaped, even alone, or a reader would take it for the start of a run.
uint16_t pack_pictor_bytes(const uint8_t* data, uint16_t n, uint8_t marker, uint8_t* packed)
{
    uint16_t out = 0;
    uint16_t i = 0;
    while (i < n) {
        const uint8_t value = data[i];
        uint16_t run = 1;
        while (i + run < n && data[i + run] == value)
            ++run;
        i = uint16_t(i + run);
        if (run <= 2 && value != marker) {
            packed[out++] = value;
            if (run == 2)
                packed[out++] = value;
            continue;
        }
        packed[out++] = marker;
        if (run < 256) {
            packed[out++] = uint8_t(run);
        } else {
            // A length byte of 0 says that the real length follows as a word, low byte first; a
            // run of 300 is marker, 0, 2Ch, 01h, value.
            packed[out++] = 0;
            put_word(packed + out, run);
            out = uint16_t(out + 2);
        }
        packed[out++] = value;
    }
    return out;
}

int16_t pack_pictor_block(WriterState& state, const uint8_t* data, uint16_t n)
{
    // PICTOR_PACKED_MAX holds only up to this size; a longer block could outgrow the near buffer.
    if (n > PICTOR_BLOCK_DATA)
        return ERR_FILE;
    uint8_t* block = state.near_buffer;
    const uint8_t marker = pictor_marker(data, n);
    const uint16_t packed = pack_pictor_bytes(data, n, marker, block + PICTOR_BLOCK_HEADER);
    // The stored packed size includes the 5 header bytes, whereas the returned one does not.
    put_word(block, uint16_t(packed + PICTOR_BLOCK_HEADER));
    put_word(block + 2, n);
    block[4] = marker;
    const uint32_t size = uint32_t(packed) + PICTOR_BLOCK_HEADER;
    if (stream_write(state.output_file, block, size) != size)
        return ERR_FILE;
    return int16_t(packed);
}

static int16_t flush_block(WriterState& state, BlockGather& gather)
{
    // An empty gather writes nothing and is not counted, so a flush after data that ended exactly
    // on a block boundary is harmless.
    if (gather.fill == 0)
        return 0;
    if (pack_pictor_block(state, gather.data, gather.fill) < 0)
        return ERR_FILE;
    gather.fill = 0;
    ++gather.blocks;
    return 0;
}

// Adds one stored line to the blocks, packing each block as it fills.
static int16_t gather_line(WriterState& state, BlockGather& gather, const uint8_t* line,
                           uint16_t count)
{
    // A line may span blocks: with 7900 of 8000 bytes held, a 320-byte line gives 100 bytes to
    // this block and 220 to the next.
    for (uint16_t i = 0; i < count;) {
        uint16_t take = uint16_t(PICTOR_BLOCK_DATA - gather.fill);
        if (take > count - i)
            take = uint16_t(count - i);
        for (uint16_t k = 0; k < take; ++k)
            gather.data[gather.fill + k] = line[i + k];
        gather.fill = uint16_t(gather.fill + take);
        i = uint16_t(i + take);
        if (gather.fill == PICTOR_BLOCK_DATA && flush_block(state, gather) < 0)
            return ERR_FILE;
    }
    return 0;
}

// PC Paint: two pixels a byte, the left one in the high 4 bits; an odd last pixel leaves the
// low 4 bits 0, so the line is whole.
static uint16_t pair_pixels(uint8_t* line, uint16_t width)
{
    const uint16_t bytes = uint16_t((width + 1) / 2);
    // Packing in place works because byte j is stored after pixels 2j and 2j + 1 are read, and no
    // later step reads below 2j + 2.
    for (uint16_t j = 0; j < bytes; ++j) {
        const uint8_t right = 2 * j + 1 < width ? line[2 * j + 1] & 0x0F : 0;
        line[j] = uint8_t((line[2 * j] & 0x0F) << 4 | right);
    }
    return bytes;
}

static int16_t write_pixel_data(WriterState& state, BlockGather& gather, PictorLayout layout,
                                uint8_t* line)
{
    const uint16_t width = picture.fit_width;
    const uint16_t height = picture_line_count();
    if (layout == LAYOUT_PICTOR_PLANES) {
        // All lines of plane 0, bottom line first, then planes 1, 2 and 3; a plane never shares
        // a block with the next.
        const uint16_t bytes = uint16_t((width + 7) / 8);
        for (uint16_t plane = 0; plane < PICTOR_PLANES; ++plane) {
            for (uint16_t y = height; y-- > 0;) {
                read_picture_plane(y, line, plane);
                if (gather_line(state, gather, line, bytes) < 0)
                    return ERR_FILE;
            }
            if (flush_block(state, gather) < 0)
                return ERR_FILE;
        }
        return 0;
    }
    // The test comes before the decrement, so y runs from height - 1 down to 0, and a height of 0
    // reads no line.
    for (uint16_t y = height; y-- > 0;) {
        read_picture_pixels(y, line);
        const uint16_t bytes = layout == LAYOUT_PC_PAINT ? pair_pixels(line, width) : width;
        if (gather_line(state, gather, line, bytes) < 0)
            return ERR_FILE;
    }
    return flush_block(state, gather);
}

// 'M' for a 16-colour picture above 350 lines on an adapter with a 640 x 480 mode.
static uint8_t video_mode_letter()
{
    if (picture.mode_256)
        return 'L';
    if (mode_structures.ega_modes[1].width != 0 && picture.pic_height > int16_t(MODE_LETTER_LINES))
        return 'M';
    return 'G';
}

static int16_t write_pictor(WriterState& state, PictorLayout layout, uint8_t* block_data,
                            uint8_t* line)
{
    const uint16_t palette_size = picture.mode_256 ? PICTOR_PALETTE_256 : PICTOR_PALETTE_16;
    uint8_t head[PICTOR_HEADER_SIZE + PICTOR_PALETTE_256 + 2] = {};
    put_word(head, 0x1234);
    put_word(head + 2, picture.fit_width);
    put_word(head + 4, picture_line_count());
    head[10] = PLANE_BYTES[layout];
    head[11] = 0xFF;
    head[12] = video_mode_letter();
    put_word(head + 13, picture.mode_256 ? 4 : 3);
    put_word(head + 15, palette_size);
    // The 8-bit components are cut to 6 bits, 255 becoming 63; a 16-colour picture stores its EGA
    // palette values unchanged.
    for (uint16_t i = 0; i < palette_size; ++i)
        head[PICTOR_HEADER_SIZE + i] =
            picture.mode_256 ? uint8_t(picture.palette[i] >> 2) : picture.ega_palette[i];
    // The block count after the palette stays 0 until the blocks are written.
    const uint32_t head_size = PICTOR_HEADER_SIZE + palette_size + 2u;
    if (stream_write(state.output_file, head, head_size) != head_size)
        return ERR_FILE;

    BlockGather gather{block_data, 0, 0};
    if (write_pixel_data(state, gather, layout, line) < 0)
        return ERR_FILE;
    uint8_t count[2];
    put_word(count, gather.blocks);
    // The count sits right behind the palette, at offset 785 for 256 colours and 33 for 16.
    if (stream_seek(state.output_file, PICTOR_HEADER_SIZE + palette_size, SEEK_FROM_START) != 0 ||
        stream_write(state.output_file, count, 2) != 2)
        return ERR_FILE;
    return 0;
}

// Returns 0 even when the save fails: the status goes to writer_end, which is reached on every
// path. The layout question is asked only for 16-colour pictures, and before writer_create.
int16_t save_pictor(const char* base_name)
{
    WriterState state{};
    int16_t status = writer_begin(state, base_name, ".PIC", PICTOR_NEAR_SIZE);
    // Both start as null so that the cleanup below can tell what was allocated, whichever step
    // failed.
    uint8_t* block_data = nullptr;
    uint8_t* line = nullptr;
    if (status >= 0) {
        block_data = static_cast<uint8_t*>(near_malloc(PICTOR_BLOCK_BUFFER));
        line = static_cast<uint8_t*>(near_malloc(picture_line_size()));
        if (!block_data || !line)
            status = ERR_MEMORY;
    }
    if (status >= 0) {
        PictorLayout layout = LAYOUT_8_BIT;
        if (!picture.mode_256)
            layout = ask_yes_no(2, 0, "Do you want a Pictor file?  ") == 'Y' ? LAYOUT_PICTOR_PLANES
                                                                             : LAYOUT_PC_PAINT;
        announce_packing(state, layout == LAYOUT_PC_PAINT ? "PC Paint" : "Pictor");
        status = writer_create(state);
        if (status >= 0)
            status = write_pictor(state, layout, block_data, line);
    }
    if (line)
        near_free(line);
    if (block_data)
        near_free(block_data);
    writer_end(state, status);
    return 0;
}
