#include "loader/gif_reader.h"

#include <cstring>

#include "base/mode_config.h"
#include "base/picture_state.h"
#include "base/run_state.h"
#include "base/text_services.h"
#include "display/palette_bank.h"
#include "loader/animation.h"
#include "loader/gif89_controls.h"
#include "loader/lzw_decode.h"
#include "loader/palette_map.h"
#include "loader/row_output.h"

namespace {

constexpr int HEADER_SIZE = 13;
constexpr int DESCRIPTOR_SIZE = 9;
constexpr uint8_t EXTENSION_INTRODUCER = 0x21;
constexpr uint8_t IMAGE_SEPARATOR = 0x2C;
constexpr uint8_t TRAILER = 0x3B;
constexpr uint8_t TABLE_PRESENT = 0x80;
constexpr uint8_t INTERLACED = 0x40;
constexpr uint8_t TABLE_SIZE_BITS = 0x07;
constexpr uint32_t WINDOW_BYTES = 0x10000;
constexpr uint16_t DISPLAY_SEGMENT = 0xA000;

uint16_t word_at(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// "GIF87a", or with "/9" also "GIF89a", whose control blocks are then read.
bool signature_accepted(const uint8_t* header)
{
    return memcmp(header, "GIF87a", 6) == 0 || (accept_gif89 && memcmp(header, "GIF89a", 6) == 0);
}

// Opens the picture's file with the largest input buffer the near heap gives, up to what one
// DOS read takes, and nothing read yet: 0, GIF_OPEN_FAILED or GIF_NO_BUFFER.
int16_t open_input()
{
    input_left = 0;
    input_position = 0;
    input_exhausted = true;
    input_read_failed = false;
    gif_stream = stream_open(picture.current_path, "rb");
    if (!gif_stream)
        return GIF_OPEN_FAILED;
    gif_handle = stream_handle(gif_stream);
    size_t largest = near_largest_free();
    input_size = uint16_t(largest < INPUT_BUFFER_LIMIT ? largest : INPUT_BUFFER_LIMIT);
    input_buffer = input_size ? static_cast<uint8_t*>(near_malloc(input_size)) : nullptr;
    return input_buffer ? 0 : GIF_NO_BUFFER;
}

// The colour table after a descriptor whose flags announce one: 2^n RGB triples.
uint16_t read_color_table(uint8_t flags, uint8_t* table)
{
    picture.bits_per_pixel = uint16_t((flags & TABLE_SIZE_BITS) + 1);
    uint16_t entries = uint16_t(1 << picture.bits_per_pixel);
    get_bytes(table, uint16_t(3 * entries));
    return entries;
}

// Where one image goes and how its rows are laid out, worked out from its descriptor.
struct ImagePlacement {
    uint16_t segment, offset, width, skip, row_limit, start_bank, bit_mask, stride;
};

// The first image of a file sets the zoom, the scroll limit and the adapter's colours.
void set_up_first_image(uint16_t segment, bool to_memory, uint16_t buffer_height,
                        uint16_t buffer_width, int32_t left, int32_t top, uint16_t* zoom_applied)
{
    PictureState& p = picture;
    int32_t right = left + p.image_width;
    // A far picture is kept at its own size; zoom works on the screen only.
    if (p.zoom && !to_memory && right <= p.screen_width) {
        p.pic_width = int16_t(p.pic_width * 2);
        *zoom_applied = 1;
        if (!p.mode_256) {
            p.pic_height = int16_t(p.pic_height * 2);
            // The doubled picture is held in display memory as far as a plane reaches.
            uint32_t plane_lines = uint32_t(mode_structures.banks) * WINDOW_BYTES / 4;
            if (plane_lines > 2 * WINDOW_BYTES)
                plane_lines = 2 * WINDOW_BYTES;
            plane_lines /= p.bytes_per_line ? p.bytes_per_line : 1;
            uint32_t doubled = 2u * p.max_lines;
            p.max_lines = uint16_t(doubled < plane_lines ? doubled : plane_lines);
        }
    }
    int32_t limit = int32_t(p.max_lines) - int32_t(p.screen_height);
    p.scroll_limit = int16_t(limit > 0 ? limit : 0);
    if (!to_memory) {
        memcpy(p.saved_palette, p.palette, PALETTE_BYTES);
        load_palette();
    } else if (buffer_height > p.image_height || p.image_width < buffer_width || left > 0 ||
               top > 0 || image_keyed()) {
        clear_far_buffer(buffer_width, buffer_height, segment);
    }
    p.first_image = 0;
}

ImagePlacement place_image(uint16_t segment, bool to_memory, uint16_t buffer_height,
                           uint16_t buffer_width, int32_t left, int32_t top, bool zoomed)
{
    PictureState& p = picture;
    ImagePlacement at{};

    // Rows are cut at the right edge of the view (and of a far picture).
    int32_t width = p.image_width;
    if (left + width > p.view_width)
        width = p.view_width - left;
    if (to_memory && width > int32_t(buffer_width) - left)
        width = int32_t(buffer_width) - left;
    if (width < 0)
        width = 0;
    at.width = uint16_t(width);

    bool planar = !to_memory && !p.mode_256;
    int32_t row_limit;
    if (to_memory) {
        at.stride = buffer_width;
        at.skip = uint16_t(buffer_width - at.width);
        row_limit = int32_t(buffer_height) - top;
    } else {
        at.stride = p.bytes_per_line;
        at.skip = uint16_t(p.view_width - at.width);
        // Zoomed 16-colour rows count display rows, two per image row.
        row_limit = int32_t(p.max_lines) - (planar && zoomed ? 2 * top : top);
    }
    at.row_limit = uint16_t(row_limit > 0 ? (row_limit < 0xFFFF ? row_limit : 0xFFFF) : 0);
    if (zoomed)
        at.skip = uint16_t(at.skip * 2);

    // The scroll may not go past what one window's worth of banks holds.
    if (at.stride != 0) {
        int32_t lines = int32_t(WINDOW_BYTES / at.stride);
        if (p.mode_256 || to_memory)
            lines *= 8;
        int32_t room = lines - int32_t(p.screen_height);
        if (room >= 0 && room < p.scroll_limit)
            p.scroll_limit = int16_t(room);
    }

    uint32_t pixels_per_byte = planar ? 8 : 1;
    uint32_t offset = uint32_t(at.stride) * uint32_t(top);
    if (zoomed && planar)
        offset *= 2;
    uint32_t first_column = uint32_t(left) * (zoomed ? 2 : 1);
    offset += first_column / pixels_per_byte;
    at.offset = uint16_t(offset);
    at.start_bank = uint16_t(offset >> 16);
    at.segment = to_memory ? uint16_t(segment + at.start_bank * 0x1000) : segment;
    at.bit_mask = uint16_t(0x80 >> (first_column % 8));
    return at;
}

// The display rectangle an image's rows reach, in screen pixels and scan lines.
ScreenArea screen_area(const ImagePlacement& at, int32_t left, int32_t top, bool zoomed)
{
    const PictureState& p = picture;
    bool planar = !p.mode_256;
    uint32_t across = zoomed ? 2 : 1, down = zoomed && planar ? 2 : 1;
    uint32_t rows = uint32_t(p.image_height) * down;
    if (rows > at.row_limit)
        rows = at.row_limit;
    ScreenArea area{};
    if (at.width == 0 || rows == 0)
        return area;
    area.x1 = uint16_t(uint32_t(left) * across);
    area.y1 = uint16_t(uint32_t(top) * down);
    area.x2 = uint16_t(area.x1 + uint32_t(at.width) * across - 1);
    area.y2 = uint16_t(area.y1 + rows - 1);
    area.drawn = true;
    return area;
}

} // namespace

// Reads one image's descriptor and colour table, maps its colours and decodes it.
int16_t decode_one_image(uint16_t segment, bool to_memory, uint16_t buffer_height,
                         uint16_t buffer_width, uint16_t* zoom_applied, bool* ended)
{
    PictureState& p = picture;
    if (get_bytes(p.image_descriptor, DESCRIPTOR_SIZE) < DESCRIPTOR_SIZE) {
        *ended = true; // the file ends inside the descriptor
        return 0;
    }
    const uint8_t* d = p.image_descriptor;
    int32_t left = word_at(d), top = word_at(d + 2);
    p.image_width = word_at(d + 4);
    p.image_height = word_at(d + 6);
    uint8_t flags = d[8];
    p.interlaced = flags & INTERLACED;

    const uint8_t* table = p.palette;
    if (flags & TABLE_PRESENT) {
        uint16_t entries = read_color_table(flags, p.local_palette);
        table = p.local_palette;
        if (p.color_count == 0)
            p.color_count = entries;
        if (p.palette_source == 0)
            p.palette_source = 2;
    } else if (p.color_count == 0) {
        // No colour table anywhere yet: the header's size stands for the colours.
        p.color_count = uint16_t(1 << p.bits_per_pixel);
    }
    map_palette(table, p.color_count);

    if (p.first_image)
        set_up_first_image(segment, to_memory, buffer_height, buffer_width, left, top,
                           zoom_applied);

    ImagePlacement at =
        place_image(segment, to_memory, buffer_height, buffer_width, left, top, *zoom_applied);
    if (!to_memory && graphic_control.given && graphic_control.disposal == DISPOSE_RESTORE)
        keep_under_image(screen_area(at, left, top, *zoom_applied != 0));
    return lzw_decode(at.segment, at.offset, at.width, at.skip, *zoom_applied != 0, at.row_limit,
                      to_memory, at.start_bank, at.bit_mask, at.stride);
}

void clear_image_area(const uint8_t* descriptor, uint16_t zoom_applied)
{
    PictureState& p = picture;
    int32_t left = word_at(descriptor), top = word_at(descriptor + 2);
    p.image_width = word_at(descriptor + 4);
    p.image_height = word_at(descriptor + 6);
    p.interlaced = 0;
    ImagePlacement at = place_image(DISPLAY_SEGMENT, false, 0, 0, left, top, zoom_applied);
    RowOutput out;
    set_up_output(out, at.segment, at.offset, at.width, at.skip, zoom_applied != 0, at.row_limit,
                  false, at.start_bank, at.bit_mask, at.stride);
    out.keyed = false; // the image found next may have a key; colour 0 goes everywhere
    uint8_t line[LINE_BUFFER_SIZE] = {};
    for (uint32_t row = 0; row < p.image_height && row < at.row_limit; ++row)
        write_row(out, line);
    finish_output(out);
}

void skip_sub_blocks()
{
    while (!input_exhausted) {
        uint8_t count = uint8_t(get_byte());
        if (count == 0)
            return;
        for (int i = 0; i < count && !input_exhausted; ++i)
            get_byte();
    }
}

int16_t open_gif(uint16_t info)
{
    PictureState& p = picture;
    int16_t status = open_input();
    if (status < 0)
        return status;
    refill_input();

    if (get_bytes(p.header, HEADER_SIZE) < HEADER_SIZE || !signature_accepted(p.header))
        return GIF_BAD_SIGNATURE;
    gif89_controls = memcmp(p.header, "GIF89a", 6) == 0;
    graphic_control = GraphicControl{};
    loop_count_given = false;
    loop_count = 0;
    p.pic_width = int16_t(word_at(p.header + 6));
    p.pic_height = int16_t(word_at(p.header + 8));
    p.palette_source = 0;

    uint8_t flags = p.header[10];
    p.bits_per_pixel = uint16_t((flags & TABLE_SIZE_BITS) + 1);
    if (flags & TABLE_PRESENT) {
        uint16_t entries = read_color_table(flags, p.palette);
        p.color_count = entries;
        // A two-colour picture is shown in black and grey; its table is not a palette source.
        if (entries > 2)
            p.palette_source = 1;
    }
    // Without a global table the colour count comes from the first colour table met.

    if (!info)
        return 0;
    p.color_count = uint16_t(1 << p.bits_per_pixel);
    return int16_t(map_palette(p.palette, p.color_count));
}

uint32_t input_offset()
{
    Regs r{};
    r.ax = 0x4201; // move the file pointer by CX:DX from where it is
    r.bx = uint16_t(gif_handle);
    int21(r);
    if (r.carry)
        return 0;
    return (uint32_t(r.dx) << 16 | r.ax) - input_left;
}

bool reopen_gif_at(uint32_t offset)
{
    close_gif();
    graphic_control = GraphicControl{}; // one read before the trailer belongs to no image
    if (open_input() < 0)
        return false;
    Regs r{};
    r.ax = 0x4200; // move the file pointer to CX:DX
    r.bx = uint16_t(gif_handle);
    r.cx = uint16_t(offset >> 16);
    r.dx = uint16_t(offset);
    int21(r);
    if (r.carry)
        return false;
    refill_input();
    return true;
}

void close_gif()
{
    if (gif_stream) {
        stream_close(gif_stream);
        gif_stream = nullptr;
    }
    if (input_buffer) {
        near_free(input_buffer);
        input_buffer = nullptr;
    }
    input_left = 0;
    input_exhausted = true;
}

uint16_t next_image()
{
    while (!input_exhausted) {
        uint8_t block = uint8_t(get_byte());
        if (block == IMAGE_SEPARATOR)
            return 1;
        if (block == TRAILER)
            return 0;
        if (block == EXTENSION_INTRODUCER) {
            uint8_t label = uint8_t(get_byte());
            if (gif89_controls)
                read_extension(label);
            else
                skip_sub_blocks(); // every kind of extension is dropped
        }
        // Any other byte between blocks is passed over.
    }
    return 0;
}

int16_t decode_images(uint16_t segment, uint16_t to_memory, uint16_t buffer_height,
                      uint16_t buffer_width)
{
    picture.scroll_limit = 0;
    uint16_t zoom_applied = 0;
    bool ended = false;
    // A file without images draws nothing and succeeds with 0.
    int16_t result = 0;
    uint32_t first_block = gif89_controls ? input_offset() : 0;
    while (!ended && next_image()) {
        result = decode_one_image(segment, to_memory != 0, buffer_height, buffer_width,
                                  &zoom_applied, &ended);
        if (result < 0)
            break;
        // Where the picture is shown while a key is awaited, the frames after the first are
        // the animation's; elsewhere they are never decoded.
        if (frame_ends()) {
            start_animation(to_memory != 0, zoom_applied, first_block);
            break;
        }
    }
    if (result < 0 && to_memory)
        free_paragraphs(segment);
    return result;
}
