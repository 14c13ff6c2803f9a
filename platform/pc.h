// The machine as the system code sees it: I/O ports, interrupt services called as functions,
// conventional and display memory as segment:offset. Nothing else of the host shows through.
#pragma once
#include <cstddef>
#include <cstdint>

// Display adapter chip sets whose bank registers the program drives.
enum ChipSet : uint8_t { CHIP_TSENG = 0, CHIP_PARADISE = 1, CHIP_VIDEO7 = 2 };

// The adapter's CPU pixel path, kept by platform/ as the registers are written, so that the
// accesses a 16-colour picture is drawn with take a few instructions each:
// - while the graphics controller's index rests on the Bit Mask (08h) and no port log runs, a
//   byte written to 3CFh is the new Bit Mask, kept spread over the four planes' bytes;
// - in a planar mode in read mode 0, a read at A000h or B000h loads the four latches from the
//   memory word behind the window and returns the plane Read Map Select names;
// - in write mode 2 with the function "replace" and all four planes in the Map Mask, a write
//   there gives the pixels the Bit Mask selects the colour in its low four bits, one bit per
//   plane, and the other pixels the latches.
// Only platform/ writes these fields; everything else goes through the functions below.
struct PixelPath {
    // The planar words the A000h window starts at, as the chip set's read and write banks
    // place it, refreshed whenever a bank register, the mode or the registers above change.
    // A window's word count is how far A000h and B000h reach into display memory from there,
    // at most the two windows, and 0 while that direction takes the general path, so one
    // compare admits an access. The
    // counts and the change counter have types of their own, so that a store into the planes
    // or a count of a change leaves the compiler's copies of the others standing.
    uint32_t* read_window;
    uint32_t* write_window;
    size_t read_words;
    size_t write_words;
    unsigned long long* generation; // counts display changes for the window
    uint32_t latch;                 // the four latches, plane p in byte p
    uint32_t bit_mask_planes;       // graphics controller 08h in each plane's byte
    uint8_t read_shift;             // Read Map Select x 8
    bool bit_mask_port;             // 3CFh reaches the Bit Mask, unlogged
};
extern PixelPath pixel_path;

// Write mode 2's colour: bit p becomes all of plane p's byte.
inline constexpr uint32_t COLOUR_PLANES[16] = {
    0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF,
    0x00FFFF00, 0x00FFFFFF, 0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF,
    0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};

// The word of the window behind A000h:off or B000h:off: off, or off + 64 K words. Any other
// segment turns (rotated right by 12 bits after A000h is taken away) into a number of two or
// more, so its word lies beyond the two windows that a window's word count is capped at.
constexpr uint32_t PLANE_WINDOW_WORDS = 0x20000; // A000h and B000h: 64 K words each
inline uint32_t plane_window_word(uint16_t seg, uint16_t off)
{
    uint32_t above = uint16_t(seg ^ 0xA000);
    uint32_t windows = uint16_t(above >> 12 | above << 4); // 0 for A000h, 1 for B000h
    return off + (windows << 16);
}

// I/O ports. port_out16 writes the low byte to port and the high byte to port + 1, as OUT DX,AX
// does on an 8-bit-decoded VGA register pair. port_out_bus logs and routes every write.
uint8_t port_in(uint16_t port);
uint16_t port_in16(uint16_t port);
void port_out_bus(uint16_t port, uint8_t value);
inline void port_out(uint16_t port, uint8_t value)
{
    if (port == 0x3CF && pixel_path.bit_mask_port) {
        pixel_path.bit_mask_planes = value * 0x01010101u;
        return;
    }
    port_out_bus(port, value);
}
void port_out16(uint16_t port, uint16_t value);

// Processor interrupt flag (CLI/STI). The bank-switching code disables interrupts around its
// port writes; DOS enters the Ctrl-C handler only while they are enabled.
void disable_interrupts();
void enable_interrupts();
bool interrupts_enabled();

// Register set of an interrupt call. In this port a near pointer is a host pointer into the
// program's data, so the buffer that DS:DX, ES:DX or ES:DI would name is passed in `data`
// (ds and es are carried but not needed to find it).
struct Regs {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
    bool carry;
    void* data;
};
inline uint8_t high_byte(uint16_t v)
{
    return uint8_t(v >> 8);
}
inline uint8_t low_byte(uint16_t v)
{
    return uint8_t(v);
}
inline uint16_t make_word(uint8_t high, uint8_t low)
{
    return uint16_t(high << 8 | low);
}

void int10(Regs& r); // video BIOS
void int21(Regs& r); // DOS

// Interrupt vectors (DOS functions 35h and 25h). The entries this program installs are plain
// functions; a handler that ends the program never returns to the interrupted call.
using InterruptHandler = void (*)();
InterruptHandler get_vector(uint8_t number);
void set_vector(uint8_t number, InterruptHandler handler);

// Memory as segment:offset. Segment A000h is the display window (B000h the next 64 KB of each
// plane in 16-colour modes), B800h the colour text buffer; every other segment is conventional
// memory handed out by DOS. A block move stays inside its 64 KB window: off + count <= 65536.
// mem_read_bus and mem_write_bus take every access the pixel path above does not.
uint8_t mem_read_bus(uint16_t seg, uint16_t off);
void mem_write_bus(uint16_t seg, uint16_t off, uint8_t value);
inline uint8_t mem_read(uint16_t seg, uint16_t off)
{
    PixelPath& path = pixel_path;
    uint32_t word = plane_window_word(seg, off);
    if (word < path.read_words) {
        path.latch = path.read_window[word];
        return uint8_t(path.latch >> path.read_shift);
    }
    return mem_read_bus(seg, off);
}
inline void mem_write(uint16_t seg, uint16_t off, uint8_t value)
{
    PixelPath& path = pixel_path;
    uint32_t word = plane_window_word(seg, off);
    if (word < path.write_words) {
        uint32_t mask = path.bit_mask_planes;
        uint32_t colour = COLOUR_PLANES[value & 0x0F];
        path.write_window[word] = (colour & mask) | (path.latch & ~mask);
        ++*path.generation;
        return;
    }
    mem_write_bus(seg, off, value);
}
void mem_read_block(uint16_t seg, uint16_t off, uint8_t* to, uint32_t count);
void mem_write_block(uint16_t seg, uint16_t off, const uint8_t* from, uint32_t count);
void mem_fill(uint16_t seg, uint16_t off, uint8_t value, uint32_t count);
// A far block of the program's own as a huge pointer MK_FP(seg, 0) reaches it: `bytes` of
// conventional memory from seg:0, its 64 KB pieces one behind the other, or null when they are
// not all conventional memory (a display or ROM segment, or the end of the arena). Lets a
// table that is searched byte by byte live in a DOS block without a call per access.
uint8_t* far_data(uint16_t seg, uint32_t bytes);

// Disk transfer area filled by find-first and find-next (DOS 4Eh, 4Fh), 43 bytes.
#pragma pack(push, 1)
struct DiskTransferArea {
    uint8_t reserved[21];
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];
};
#pragma pack(pop)
static_assert(sizeof(DiskTransferArea) == 43, "DOS DTA is 43 bytes");
