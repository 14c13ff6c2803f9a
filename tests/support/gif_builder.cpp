/*
 * Turns descriptions of GIF files into bytes, and gathers the pictures to compare a decoder with.
 * Assembly runs from the file header through one block per image, where pixels are put in storage
 * order, coded, packed and cut into sub-blocks. The oracle functions run outside tools through the
 * shell and accept their output only when its size fits the picture. The screen functions read the
 * emulated adapter instead; screen_indexes relies on the program's own picture and current_bank,
 * so a mode must be set up before it is called.
 */
#include "tests/support/gif_builder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/picture_state.h"
#include "display/palette_bank.h"
#include "platform/display_output.h"
#include "platform/dos_names.h"
#include "platform/pc.h"

namespace {

// GIF stores words low byte first: 0x0140 becomes 40 01.
void put_word(Bytes& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Bits 0-2 of a colour table's flags for a table of that many bytes.
int size_bits_for(const Bytes& table)
{
    int entries = int(table.size() / 3);
    // The field n stands for 2^(n+1) entries, so the count is rounded up: 16 entries give 3, 5
    // entries give 2 (a table of 8). No table gives 0, and 7 is the limit, for 256 entries.
    int bits = 0;
    while ((2 << bits) < entries && bits < 7)
        ++bits;
    return bits;
}

// A local table takes precedence over the global one, as it does when the image is drawn. The
// result is the bits of a pixel index, but at least 2, which GIF demands even for two colours; 16
// colours give 4.
uint8_t code_size_for(const GifImage& image, const GifFile& file)
{
    if (image.code_size != 0)
        return image.code_size;
    const Bytes& table = image.local_table.empty() ? file.global_table : image.local_table;
    int bits = size_bits_for(table) + 1;
    return uint8_t(bits < 2 ? 2 : bits);
}

// Fixtures hold their pixels in display order, while an interlaced file stores them pass by pass,
// so the rows are copied in that order before encoding. An interlaced image must have width x
// height pixels here, or the row iterators run past the end.
Bytes image_rows_in_file_order(const GifImage& image)
{
    if (!image.interlaced)
        return image.pixels;
    Bytes rows;
    for (int y : interlace_order(image.height))
        rows.insert(rows.end(), image.pixels.begin() + y * image.width,
                    image.pixels.begin() + (y + 1) * image.width);
    return rows;
}

Bytes image_block(const GifImage& image, const GifFile& file)
{
    Bytes out{0x2C};
    put_word(out, image.left);
    put_word(out, image.top);
    put_word(out, image.width);
    put_word(out, image.height);
    uint8_t flags = image.interlaced ? 0x40 : 0;
    if (!image.local_table.empty()) {
        // Bit 7 announces the local table and bits 0-2 its size. An explicit local_size_bits is
        // written even if it disagrees with the table's length, which lets a fixture describe a
        // malformed file.
        int bits =
            image.local_size_bits >= 0 ? image.local_size_bits : size_bits_for(image.local_table);
        flags |= uint8_t(0x80 | bits);
    }
    out.push_back(flags);
    out.insert(out.end(), image.local_table.begin(), image.local_table.end());

    uint8_t code_size = code_size_for(image, file);
    out.push_back(code_size);
    // Raw data goes out untouched, so it has to bring its own sub-block counts and zero count;
    // sub_block_size and terminator have no effect on it.
    if (image.use_data) {
        out.insert(out.end(), image.data.begin(), image.data.end());
        return out;
    }
    // Given codes are packed without passing through the encoder, so any sequence can be made,
    // with use_codes for an empty one. Otherwise the pixels are encoded at the same code size that
    // was just written.
    Bytes packed = image.use_codes || !image.codes.empty()
                       ? pack_codes(image.codes, code_size)
                       : pack_codes(lzw_codes(image_rows_in_file_order(image), code_size,
                                              image.clear_when_full),
                                    code_size);
    Bytes blocks = sub_blocks(packed, image.sub_block_size, image.terminator);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

// A between list shorter than the image count is fine: positions beyond its end add nothing.
void append_between(Bytes& out, const GifFile& file, size_t index)
{
    if (index < file.between.size())
        out.insert(out.end(), file.between[index].begin(), file.between[index].end());
}

// The command's exit status is not passed on, so callers judge success by the output alone; it is
// empty when the pipe cannot be opened.
std::string run_command(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    pclose(pipe);
    return output;
}

// Inside single quotes the shell takes everything literally except the quote itself, which is
// written by closing the string, adding an escaped quote and opening it again: it's becomes
// 'it'\''s'.
std::string shell_quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

Bytes make_gif(const GifFile& file)
{
    Bytes out(file.signature.begin(), file.signature.end());
    put_word(out, file.width);
    put_word(out, file.height);
    uint8_t flags = 0;
    // The size bits and the table flag are set separately, so a header can carry a size without a
    // table, or a table that bit 7 does not announce.
    if (file.global_size_bits >= 0)
        flags = uint8_t(file.global_size_bits & 7);
    else if (!file.global_table.empty())
        flags = uint8_t(size_bits_for(file.global_table));
    if (!file.global_table.empty() && file.global_flag)
        flags |= 0x80;
    out.push_back(flags);
    out.push_back(file.background);
    out.push_back(file.aspect);
    out.insert(out.end(), file.global_table.begin(), file.global_table.end());
    for (size_t i = 0; i < file.images.size(); ++i) {
        append_between(out, file, i);
        Bytes block = image_block(file.images[i], file);
        out.insert(out.end(), block.begin(), block.end());
    }
    append_between(out, file, file.images.size());
    if (file.trailer)
        out.push_back(0x3B);
    return out;
}

// The header comes from make_gif with the images and trailer taken out, which also writes
// between[0] if there is one; later between entries are not used. The image is encoded a single
// time and its bytes repeated, so the file grows with the copies but the encoding time does not.
// The file must have an image, since at(0) throws without one.
Bytes make_gif_of_copies(const GifFile& file, int copies)
{
    GifFile head = file;
    head.images.clear();
    head.trailer = false;
    Bytes out = make_gif(head);
    Bytes block = image_block(file.images.at(0), file);
    for (int i = 0; i < copies; ++i)
        out.insert(out.end(), block.begin(), block.end());
    out.push_back(0x3B);
    return out;
}

GifFile one_image_gif(uint16_t width, uint16_t height, Bytes global_table, Bytes pixels,
                      bool interlaced)
{
    GifFile gif;
    gif.width = width;
    gif.height = height;
    gif.global_table = std::move(global_table);
    GifImage image;
    image.width = width;
    image.height = height;
    image.interlaced = interlaced;
    image.pixels = std::move(pixels);
    gif.images.push_back(image);
    return gif;
}

void write_long_decode(const std::string& path)
{
    // Each image's rows, shown or only counted below the screen, cost the decoder a little
    // however fast it copies pixels, so the time lasts through faster decoding.
    constexpr int IMAGES = 9000;
    constexpr uint16_t HEIGHT = 65535;
    GifFile gif = one_image_gif(LONG_DECODE_WIDTH, HEIGHT, spread_table(16),
                                Bytes(size_t(LONG_DECODE_WIDTH) * HEIGHT, 5));
    // one_image_gif made the logical screen as large as the image; it is set back to 640 x 480
    // here, so that most of the 65535 rows lie below it.
    gif.width = 640;
    gif.height = 480;
    write_bytes(path, make_gif_of_copies(gif, IMAGES));
}

// Each entry becomes one sub-block with a one-byte count, so it must hold 1 to 255 bytes. An empty
// entry, or one of 256 bytes, would write a count of 0 and end the extension early.
Bytes extension_block(uint8_t label, const std::vector<Bytes>& blocks)
{
    Bytes out{0x21, label};
    for (const Bytes& block : blocks) {
        out.push_back(uint8_t(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    out.push_back(0);
    return out;
}

Bytes control_block(int disposal, uint16_t delay, int transparent)
{
    // Disposal sits in bits 2-4 and the transparency flag in bit 0: disposal 2 with a transparent
    // index gives 2 << 2 | 1 = 9.
    uint8_t flags = uint8_t((disposal & 7) << 2 | (transparent >= 0 ? 1 : 0));
    return extension_block(0xF9, {{flags, uint8_t(delay), uint8_t(delay >> 8),
                                   uint8_t(transparent >= 0 ? transparent : 0)}});
}

Bytes loop_count_block(uint16_t count)
{
    return extension_block(0xFF, {Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'},
                                  {0x01, uint8_t(count), uint8_t(count >> 8)}});
}

// With block_size 255, 600 bytes become blocks of 255, 255 and 90. Empty data gives just the zero
// count, if asked for. block_size must be 1 to 255: 0 would never advance, and a larger one does
// not fit the count byte.
Bytes sub_blocks(const Bytes& data, int block_size, bool terminator)
{
    Bytes out;
    for (size_t at = 0; at < data.size(); at += size_t(block_size)) {
        size_t count = std::min(size_t(block_size), data.size() - at);
        out.push_back(uint8_t(count));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + count));
    }
    if (terminator)
        out.push_back(0);
    return out;
}

// Four passes take every 8th row from 0, every 8th from 4, every 4th from 2 and every 2nd from 1.
// Height 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; in a short image a pass that starts below the last
// row adds nothing.
std::vector<int> interlace_order(int height)
{
    std::vector<int> rows;
    const int first[] = {0, 4, 2, 1};
    const int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = first[pass]; y < height; y += step[pass])
            rows.push_back(y);
    return rows;
}

// Four entries give 0, 85, 170 and 255. A single entry is black, which avoids dividing by zero.
Bytes grey_table(int entries)
{
    Bytes table;
    for (int i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c)
            table.push_back(uint8_t(entries > 1 ? i * 255 / (entries - 1) : 0));
    return table;
}

// The products wrap at 256. Because the factors are odd, no component repeats within 256 entries,
// so a colour identifies its index.
Bytes spread_table(int entries)
{
    Bytes table;
    for (int i = 0; i < entries; ++i) {
        table.push_back(uint8_t(i * 97 + 13));
        table.push_back(uint8_t(i * 57 + 200));
        table.push_back(uint8_t(i * 31 + 77));
    }
    return table;
}

// The same seed gives the same pixels on every run, since the generator is plain unsigned
// arithmetic that wraps. colours must be 1 to 256 for the values to fit a byte.
Bytes pattern_pixels(int width, int height, int colours, int seed)
{
    Bytes pixels(size_t(width) * size_t(height));
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Runs and repeats for the string table, with some noise so strings differ.
            state = state * 1103515245u + 12345u;
            // About one pixel in four gets noise, when bits 16 and 17 of the state are both 0. The
            // shift by 20 keeps it below 4096 and never negative, so the remainder below stays a
            // valid index.
            int noise = (state >> 16) % 4 == 0 ? int(state >> 20) : 0;
            int value = ((x / 3 + y / 2) ^ (x * y / 7)) + noise;
            pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(value % colours);
        }
    return pixels;
}

void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string dos_path(const std::string& host_path)
{
    return host_path_to_dos(std::filesystem::absolute(host_path).string());
}

OraclePicture pillow_indexes(const std::string& path)
{
    // The size line goes through Python's text layer and the pixels through the byte buffer
    // beneath it. The flush between them keeps the line ahead of the pixels.
    const char* script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "im.seek(0)\n"
        "w, h = im.size\n"
        "data = bytes(im.convert('P').tobytes()) if im.mode != 'P' else im.tobytes()\n"
        "sys.stdout.write('%d %d\\n' % (w, h))\n"
        "sys.stdout.flush()\n"
        "sys.stdout.buffer.write(data)\n";
    OraclePicture picture;
    std::string output = run_command("/usr/bin/python3 -c " + shell_quote(script) + " " +
                                     shell_quote(path) + " 2>/dev/null");
    // Only the first newline ends the size line; later bytes of value 10 are pixels.
    size_t line_end = output.find('\n');
    if (line_end == std::string::npos ||
        sscanf(output.c_str(), "%d %d", &picture.width, &picture.height) != 2)
        return picture;
    picture.indexes.assign(output.begin() + long(line_end + 1), output.end());
    picture.ok = picture.indexes.size() == size_t(picture.width) * size_t(picture.height);
    return picture;
}

std::vector<OraclePicture> pillow_frames(const std::string& path)
{
    // The script reads the global table straight from the file, from byte 13, and turns each
    // colour back into an index. Where a colour occurs twice the lower index wins, so fixtures
    // need distinct colours for an exact comparison. A colour outside the table raises an error
    // before anything is written, and the result is then empty.
    const char* script = "import sys\n"
                         "from PIL import Image\n"
                         "raw = open(sys.argv[1], 'rb').read()\n"
                         "flags = raw[10]\n"
                         "entries = 2 << (flags & 7) if flags & 0x80 else 0\n"
                         "table = {}\n"
                         "for i in range(entries):\n"
                         "    table.setdefault(tuple(raw[13 + 3 * i:16 + 3 * i]), i)\n"
                         "im = Image.open(sys.argv[1])\n"
                         "im.info['background'] = 0\n"
                         "frames = []\n"
                         "for n in range(im.n_frames):\n"
                         "    im.seek(n)\n"
                         "    im.info['background'] = 0\n"
                         "    out = bytearray()\n"
                         "    for r, g, b, a in im.convert('RGBA').getdata():\n"
                         "        out.append(table[(r, g, b)] if a else 0)\n"
                         "    frames.append(bytes(out))\n"
                         "sys.stdout.write('%d %d %d\\n' % (im.size[0], im.size[1], len(frames)))\n"
                         "sys.stdout.flush()\n"
                         "for f in frames:\n"
                         "    sys.stdout.buffer.write(f)\n";
    std::vector<OraclePicture> frames;
    std::string output = run_command("/usr/bin/python3 -c " + shell_quote(script) + " " +
                                     shell_quote(path) + " 2>/dev/null");
    int width = 0, height = 0, count = 0;
    size_t line_end = output.find('\n');
    if (line_end == std::string::npos ||
        sscanf(output.c_str(), "%d %d %d", &width, &height, &count) != 3 || count <= 0)
        return frames;
    size_t size = size_t(width) * size_t(height);
    // Every frame covers the whole screen, so the byte count must match exactly; otherwise no
    // frames are returned at all.
    if (output.size() - (line_end + 1) != size * size_t(count))
        return frames;
    for (int k = 0; k < count; ++k) {
        OraclePicture frame;
        frame.width = width;
        frame.height = height;
        auto from = output.begin() + long(line_end + 1 + size * size_t(k));
        frame.indexes.assign(from, from + long(size));
        frame.ok = true;
        frames.push_back(frame);
    }
    return frames;
}

OraclePicture magick_rgb(const std::string& path)
{
    OraclePicture picture;
    std::string size =
        run_command("identify -format '%W %H\\n' " + shell_quote(path) + " 2>/dev/null");
    if (sscanf(size.c_str(), "%d %d", &picture.width, &picture.height) != 2)
        return picture;
    // Coalescing makes each frame a full screen, and they are written one after another. Only the
    // last is kept: a 2 x 2 picture of 3 frames gives 36 bytes, of which the final 12 are used.
    std::string output =
        run_command("convert " + shell_quote(path) + " -coalesce -depth 8 rgb:- 2>/dev/null");
    size_t count = size_t(picture.width) * size_t(picture.height);
    if (output.size() < count * 3 || output.size() % (count * 3) != 0)
        return picture;
    const uint8_t* bytes =
        reinterpret_cast<const uint8_t*>(output.data()) + output.size() - count * 3;
    for (size_t i = 0; i < count; ++i)
        picture.rgb.push_back(uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 |
                              bytes[3 * i + 2]);
    picture.ok = true;
    return picture;
}

// gif2rgb writes bare RGB triples without dimensions, so the screen size is first taken from
// giftext's report and then checked against the length.
OraclePicture giflib_rgb(const std::string& path)
{
    OraclePicture picture;
    std::string info = run_command("giftext " + shell_quote(path) + " 2>/dev/null");
    size_t at = info.find("Screen Size - Width = ");
    if (at == std::string::npos ||
        sscanf(info.c_str() + at, "Screen Size - Width = %d, Height = %d", &picture.width,
               &picture.height) != 2)
        return picture;
    std::string output = run_command("gif2rgb -1 " + shell_quote(path) + " 2>/dev/null");
    if (output.size() != size_t(picture.width) * size_t(picture.height) * 3)
        return picture;
    for (size_t i = 0; i + 2 < output.size(); i += 3)
        picture.rgb.push_back(uint32_t(uint8_t(output[i])) << 16 |
                              uint32_t(uint8_t(output[i + 1])) << 8 | uint8_t(output[i + 2]));
    picture.ok = true;
    return picture;
}

std::vector<uint8_t> screen_indexes(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    const uint32_t pitch = picture.bytes_per_line;
    const uint8_t kept_bank = current_bank;
    if (picture.mode_256) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t address = uint32_t(y) * pitch + uint32_t(x);
                // Display memory is seen through a 64 KB window, so the upper address bits choose
                // the bank. With a pitch of 640, x = 256 on row 102 is address 65536: bank 1,
                // offset 0. The bank is switched only on a change, so current_bank must match the
                // adapter on entry.
                if (current_bank != address >> 16) {
                    current_bank = uint8_t(address >> 16);
                    select_bank();
                }
                pixels[size_t(y) * size_t(width) + size_t(x)] = mem_read(0xA000, uint16_t(address));
            }
    } else {
        current_bank = 0;
        select_bank();
        // A word written to the index port puts the low byte in the index and the high byte in the
        // register, here 0 in register 5.
        port_out16(0x3CE, 0x0005); // read mode 0
        for (int plane = 0; plane < 4; ++plane) {
            port_out16(0x3CE, uint16_t(plane << 8 | 0x04)); // read map select
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    uint32_t address = uint32_t(y) * pitch + uint32_t(x / 8);
                    // In the planar modes, addresses past 64 KB are reached by the next segment,
                    // 0xB000, and not by a bank switch.
                    uint16_t segment = uint16_t(0xA000 + (address >> 16) * 0x1000);
                    // The leftmost pixel is the top bit: x = 10 is byte 1, mask 0x20. Each plane
                    // adds one bit of the index, so a pixel set in planes 0 and 2 reads as 5.
                    if (mem_read(segment, uint16_t(address)) & (0x80 >> (x % 8)))
                        pixels[size_t(y) * size_t(width) + size_t(x)] |= uint8_t(1 << plane);
                }
        }
        port_out16(0x3CE, 0x0004);
    }
    // The program's bank is put back in both the variable and the adapter, so drawing can go on
    // after a read-back.
    current_bank = kept_bank;
    select_bank();
    return pixels;
}

std::vector<uint32_t> screen_rgb(int* width, int* height)
{
    ScreenImage image;
    render_screen(image);
    *width = image.width;
    *height = image.height;
    return image.pixels;
}

// The 6-bit value is widened by repeating its top bits below: 255 becomes 63 and shows as 255,
// while 128 becomes 32 and shows as 130. Expected colours must pass through here before they are
// compared with screen_rgb.
uint32_t dac_rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    auto shown = [](uint8_t c) {
        uint32_t v = c >> 2;
        return (v << 2) | (v >> 4);
    };
    return shown(red) << 16 | shown(green) << 8 | shown(blue);
}
