// Display memory as the CPU reaches it, and the machine's memory map. The A000h window lies at
// the bank bases the chip set chose; in planar modes B000h reaches the 64 KB after it. Planar
// reads load the latches; planar writes go through the write mode, the function, the Bit
// Mask and the Map Mask, as the graphics controller and sequencer were last set.
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/adapter.h"
#include "platform/dos_memory.h"
#include "platform/pc.h"

PixelPath pixel_path = {nullptr, nullptr, 0, 0, &adapter.memory.writes, 0, 0xFFFFFFFF, 0, false};

namespace {
constexpr uint8_t EMPTY_BUS = 0xFF;
constexpr uint8_t MISSING_MEMORY = 0x00; // a bank past the memory fitted reads as 0

// The static functionality table a VGA BIOS reports: modes 00h-07h, 0Dh-0Fh and 10h-13h;
// 200, 350 and 400 scan lines; 8 character blocks, 2 active; every palette feature.
constexpr uint8_t STATIC_FUNCTIONALITY[16] = {0xFF, 0xE0, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x07,
                                              0x08, 0x02, 0xFF, 0x0E, 0x00, 0x00, 0x00, 0x00};

uint8_t rom_byte(uint16_t off)
{
    uint32_t index = uint32_t(off) - STATIC_TABLE_OFFSET;
    if (off >= STATIC_TABLE_OFFSET && index < sizeof STATIC_FUNCTIONALITY)
        return STATIC_FUNCTIONALITY[index];
    return 0x00;
}

uint8_t* packed_bytes()
{
    return reinterpret_cast<uint8_t*>(adapter.memory.words.data());
}

uint32_t rotate_right(uint8_t value, uint8_t count)
{
    return uint8_t(value >> count | value << ((8 - count) & 7));
}

uint32_t combine(uint32_t data, uint32_t latch, uint8_t function)
{
    switch (function) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
    }
}

// One planar CPU write at memory word `address`, which the caller has bounded.
inline void planar_write(uint32_t address, uint8_t value)
{
    const GraphicsController& gc = adapter.gc;
    uint32_t latch = pixel_path.latch;
    uint32_t bit_mask_planes = pixel_path.bit_mask_planes;
    uint32_t result;
    switch (gc.write_mode) {
    case 0: {
        uint32_t data = rotate_right(value, gc.rotate) * 0x01010101u;
        data = (data & ~gc.enable_set_reset_planes) |
               (gc.set_reset_planes & gc.enable_set_reset_planes);
        data = combine(data, latch, gc.function);
        result = (data & bit_mask_planes) | (latch & ~bit_mask_planes);
        break;
    }
    case 1: result = latch; break;
    case 2: {
        uint32_t data = combine(planes_of(value & 0x0F), latch, gc.function);
        result = (data & bit_mask_planes) | (latch & ~bit_mask_planes);
        break;
    }
    default: {
        uint32_t mask = bit_mask_planes & (rotate_right(value, gc.rotate) * 0x01010101u);
        uint32_t data = combine(gc.set_reset_planes, latch, gc.function);
        result = (data & mask) | (latch & ~mask);
        break;
    }
    }
    uint32_t& word = adapter.memory.words[address];
    word = (word & ~adapter.seq.map_mask_planes) | (result & adapter.seq.map_mask_planes);
}

// One planar CPU read: loads the latches, then read mode 0 gives the selected plane's byte
// and read mode 1 a bit for each pixel that matches the colour compare value.
inline uint8_t planar_read(uint32_t address)
{
    const GraphicsController& gc = adapter.gc;
    uint32_t word = adapter.memory.words[address];
    pixel_path.latch = word;
    if (gc.read_mode == 0)
        return uint8_t(word >> gc.read_shift);
    uint32_t differ = (word ^ gc.compare_planes) & gc.care_planes;
    differ |= differ >> 16;
    differ |= differ >> 8;
    return uint8_t(~differ);
}

// The memory word or byte behind a window offset; `upper` is the B000h window.
inline uint32_t window_address(uint32_t base, uint16_t off, bool upper)
{
    return base + off + (upper ? BANK_SIZE : 0);
}

inline uint8_t display_read(uint16_t off, bool upper)
{
    DisplayMemory& mem = adapter.memory;
    uint32_t address = window_address(adapter.windows.read_base, off, upper);
    switch (mem.kind) {
    case MEMORY_PLANAR: return address < mem.word_count ? planar_read(address) : MISSING_MEMORY;
    case MEMORY_PACKED:
        if (upper)
            return EMPTY_BUS;
        return address < mem.byte_count ? packed_bytes()[address] : MISSING_MEMORY;
    default: return EMPTY_BUS; // text modes decode only B800h
    }
}

inline void display_write(uint16_t off, bool upper, uint8_t value)
{
    DisplayMemory& mem = adapter.memory;
    uint32_t address = window_address(adapter.windows.write_base, off, upper);
    switch (mem.kind) {
    case MEMORY_PLANAR:
        if (address < mem.word_count)
            planar_write(address, value);
        break;
    case MEMORY_PACKED:
        if (!upper && address < mem.byte_count)
            packed_bytes()[address] = value;
        break;
    default: break;
    }
    ++adapter.memory.writes;
}

// Bytes of a block that lie inside the 64 KB window from off on.
uint32_t window_count(uint16_t off, uint32_t count)
{
    uint32_t room = BANK_SIZE - off;
    return count < room ? count : room;
}

// Bytes of a packed block from `address` that lie inside display memory.
uint32_t packed_count(uint32_t address, uint32_t count)
{
    uint32_t size = adapter.memory.byte_count;
    if (address >= size)
        return 0;
    return count < size - address ? count : size - address;
}

bool is_display(uint16_t seg)
{
    return seg == DISPLAY_SEGMENT || seg == UPPER_PLANE_SEGMENT;
}

// Write mode 0 with the function "replace", no rotation, no set/reset and a full Bit Mask
// stores each CPU byte unchanged into every plane the Map Mask enables; the latches play no
// part. A block written so needs no per-byte decoding.
bool plain_planar_writes()
{
    const GraphicsController& gc = adapter.gc;
    return adapter.memory.kind == MEMORY_PLANAR && gc.write_mode == 0 && gc.function == 0 &&
           gc.rotate == 0 && gc.enable_set_reset_planes == 0 &&
           pixel_path.bit_mask_planes == 0xFFFFFFFF;
}

#if defined(__SSE2__)
// Sixteen bytes at a time from `i` on: each byte is copied into all four bytes of its word, and
// the Map Mask's planes of the word take it. Returns where it stopped, short of `count` by
// less than 16.
uint32_t plain_planar_sixteens(uint32_t* words, const uint8_t* from, uint32_t i, uint32_t count,
                               uint32_t planes)
{
    const __m128i mask = _mm_set1_epi32(int(planes));
    for (; i + 16 <= count; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i low = _mm_unpacklo_epi8(bytes, bytes);
        __m128i high = _mm_unpackhi_epi8(bytes, bytes);
        const __m128i spread[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                                   _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)};
        for (int k = 0; k < 4; ++k) {
            __m128i* at = reinterpret_cast<__m128i*>(words + i + 4 * k);
            __m128i word = _mm_loadu_si128(at);
            word = _mm_xor_si128(word, _mm_and_si128(_mm_xor_si128(word, spread[k]), mask));
            _mm_storeu_si128(at, word);
        }
    }
    return i;
}
#endif

#if defined(__x86_64__)
// The same thirty-two bytes at a time in AVX2 registers, where each half of the block is
// copied to both lanes and one VPSHUFB spreads eight of its bytes over eight words. Only called
// where the processor has AVX2.
[[gnu::target("avx2")]] uint32_t plain_planar_thirty_twos(uint32_t* words, const uint8_t* from,
                                                          uint32_t count, uint32_t planes)
{
    const __m256i mask = _mm256_set1_epi32(int(planes));
    const __m256i first_eight = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4,
                                                 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
    const __m256i second_eight = _mm256_add_epi8(first_eight, _mm256_set1_epi8(8));
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        for (int half = 0; half < 2; ++half) {
            __m256i bytes = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16 * half)));
            const __m256i spread[2] = {_mm256_shuffle_epi8(bytes, first_eight),
                                       _mm256_shuffle_epi8(bytes, second_eight)};
            for (int k = 0; k < 2; ++k) {
                __m256i* at = reinterpret_cast<__m256i*>(words + i + 16 * half + 8 * k);
                __m256i word = _mm256_loadu_si256(at);
                word = _mm256_xor_si256(word,
                                        _mm256_and_si256(_mm256_xor_si256(word, spread[k]), mask));
                _mm256_storeu_si256(at, word);
            }
        }
    }
    return i;
}
#endif

// A block of plain planar writes: the bytes past the end of display memory are dropped, as
// display_write drops them one at a time. Kept out of mem_write_block, whose packed blocks
// then need none of the registers it saves.
[[gnu::noinline]] void plain_planar_block(uint16_t off, bool upper, const uint8_t* from,
                                          uint32_t count)
{
    DisplayMemory& mem = adapter.memory;
    uint32_t address = window_address(adapter.windows.write_base, off, upper);
    if (address < mem.word_count) {
        uint32_t inside = count < mem.word_count - address ? count : mem.word_count - address;
        uint32_t planes = adapter.seq.map_mask_planes;
        uint32_t* words = mem.words.data() + address;
        uint32_t i = 0;
#if defined(__x86_64__)
        if (__builtin_cpu_supports("avx2"))
            i = plain_planar_thirty_twos(words, from, inside, planes);
#endif
#if defined(__SSE2__)
        i = plain_planar_sixteens(words, from, i, inside, planes);
#endif
        for (; i < inside; ++i)
            words[i] = (words[i] & ~planes) | (from[i] * 0x01010101u & planes);
    }
    ++adapter.memory.writes;
}
} // namespace

void reset_display_memory(MemoryKind kind, bool clear)
{
    DisplayMemory& mem = adapter.memory;
    mem.word_count = uint32_t(adapter.banks) * BANK_SIZE / 4;
    mem.byte_count = mem.word_count * 4;
    // A text mode never reaches the planes: its clear waits for the next graphics mode, the
    // first that could show them, and memory nothing has written since its last clear stays.
    if (kind == MEMORY_TEXT) {
        mem.clear_pending = mem.clear_pending || clear;
    } else {
        clear = clear || mem.clear_pending;
        mem.clear_pending = false;
        if (mem.words.size() != mem.word_count) {
            mem.words = {};
            mem.words.resize(mem.word_count);
            mem.writes_when_clear = mem.writes;
        } else if (clear && mem.writes != mem.writes_when_clear) {
            std::fill(mem.words.begin(), mem.words.end(), 0);
            mem.writes_when_clear = mem.writes;
        }
    }
    mem.kind = kind;
    pixel_path.latch = 0;
    ++adapter.generation;
    update_pixel_path();
}

namespace {
bool planes_held()
{
    const DisplayMemory& mem = adapter.memory;
    return mem.kind == MEMORY_PLANAR && mem.words.size() >= mem.word_count;
}
} // namespace

void update_pixel_path()
{
    const GraphicsController& gc = adapter.gc;
    DisplayMemory& mem = adapter.memory;
    PixelPath& path = pixel_path;
    const BankWindows& windows = adapter.windows;
    bool plain_reads = planes_held() && gc.read_mode == 0 && windows.read_base < mem.word_count;
    uint32_t read_words = plain_reads ? mem.word_count - windows.read_base : 0;
    path.read_window = plain_reads ? mem.words.data() + windows.read_base : nullptr;
    path.read_words = read_words < PLANE_WINDOW_WORDS ? read_words : PLANE_WINDOW_WORDS;
    path.read_shift = gc.read_shift;
    path.bit_mask_port = gc.index == 0x08 && !port_log_running();
    update_write_path();
}

void update_write_path()
{
    const GraphicsController& gc = adapter.gc;
    DisplayMemory& mem = adapter.memory;
    const BankWindows& windows = adapter.windows;
    bool mode2_writes = planes_held() && gc.write_mode == 2 && gc.function == 0 &&
                        adapter.seq.map_mask_planes == 0xFFFFFFFF &&
                        windows.write_base < mem.word_count;
    uint32_t write_words = mode2_writes ? mem.word_count - windows.write_base : 0;
    pixel_path.write_window = mode2_writes ? mem.words.data() + windows.write_base : nullptr;
    pixel_path.write_words = write_words < PLANE_WINDOW_WORDS ? write_words : PLANE_WINDOW_WORDS;
}

void clear_text_buffer(uint8_t attribute)
{
    uint8_t* text = adapter.memory.text;
    for (uint32_t i = 0; i + 1 < TEXT_BUFFER_SIZE; i += 2) {
        text[i] = ' ';
        text[i + 1] = attribute;
    }
    ++adapter.generation;
}

void bios_planar_store(uint32_t address, uint8_t bits, uint8_t colour, bool exclusive_or)
{
    DisplayMemory& mem = adapter.memory;
    if (address >= mem.word_count)
        return;
    uint32_t pattern = planes_of(colour & 0x0F) & (uint32_t(bits) * 0x01010101u);
    uint32_t& word = mem.words[address];
    word = exclusive_or ? word ^ pattern : pattern;
    ++adapter.memory.writes;
}

void bios_packed_store(uint32_t address, uint8_t colour, bool exclusive_or)
{
    if (address >= adapter.memory.byte_count)
        return;
    uint8_t& byte = packed_bytes()[address];
    byte = exclusive_or ? uint8_t(byte ^ colour) : colour;
    ++adapter.memory.writes;
}

const uint8_t* text_buffer()
{
    return adapter.memory.text;
}

uint8_t mem_read_bus(uint16_t seg, uint16_t off)
{
    if (seg == DISPLAY_SEGMENT)
        return display_read(off, false);
    if (seg == UPPER_PLANE_SEGMENT)
        return display_read(off, true);
    if (seg == TEXT_SEGMENT)
        return off < TEXT_BUFFER_SIZE ? adapter.memory.text[off] : EMPTY_BUS;
    if (seg == ROM_SEGMENT)
        return rom_byte(off);
    const uint8_t* p = conventional_address(seg, off, 1);
    return p ? *p : EMPTY_BUS;
}

void mem_write_bus(uint16_t seg, uint16_t off, uint8_t value)
{
    if (seg == DISPLAY_SEGMENT) {
        display_write(off, false, value);
    } else if (seg == UPPER_PLANE_SEGMENT) {
        display_write(off, true, value);
    } else if (seg == TEXT_SEGMENT) {
        if (off < TEXT_BUFFER_SIZE) {
            adapter.memory.text[off] = value;
            ++adapter.generation;
        }
    } else if (seg != ROM_SEGMENT) {
        if (uint8_t* p = conventional_address(seg, off, 1))
            *p = value;
    }
}

// A block stays inside its 64 KB window; any part past the window's end is dropped.
void mem_read_block(uint16_t seg, uint16_t off, uint8_t* to, uint32_t count)
{
    count = window_count(off, count);
    if (seg == DISPLAY_SEGMENT && adapter.memory.kind == MEMORY_PACKED) {
        uint32_t address = adapter.windows.read_base + off;
        uint32_t inside = packed_count(address, count);
        if (inside)
            std::memcpy(to, packed_bytes() + address, inside);
        std::memset(to + inside, MISSING_MEMORY, count - inside);
    } else if (is_display(seg)) {
        bool upper = seg == UPPER_PLANE_SEGMENT;
        for (uint32_t i = 0; i < count; ++i)
            to[i] = display_read(uint16_t(off + i), upper);
    } else if (seg == TEXT_SEGMENT || seg == ROM_SEGMENT) {
        for (uint32_t i = 0; i < count; ++i)
            to[i] = mem_read(seg, uint16_t(off + i));
    } else if (const uint8_t* p = conventional_address(seg, off, count)) {
        std::memcpy(to, p, count);
    } else {
        std::memset(to, EMPTY_BUS, count);
    }
}

void mem_write_block(uint16_t seg, uint16_t off, const uint8_t* from, uint32_t count)
{
    count = window_count(off, count);
    if (seg == DISPLAY_SEGMENT && adapter.memory.kind == MEMORY_PACKED) {
        uint32_t address = adapter.windows.write_base + off;
        if (uint32_t inside = packed_count(address, count))
            std::memcpy(packed_bytes() + address, from, inside);
        ++adapter.memory.writes;
    } else if (is_display(seg) && plain_planar_writes()) {
        plain_planar_block(off, seg == UPPER_PLANE_SEGMENT, from, count);
    } else if (is_display(seg)) {
        bool upper = seg == UPPER_PLANE_SEGMENT;
        for (uint32_t i = 0; i < count; ++i)
            display_write(uint16_t(off + i), upper, from[i]);
    } else if (seg == TEXT_SEGMENT || seg == ROM_SEGMENT) {
        for (uint32_t i = 0; i < count; ++i)
            mem_write(seg, uint16_t(off + i), from[i]);
    } else if (uint8_t* p = conventional_address(seg, off, count)) {
        std::memcpy(p, from, count);
    }
}

void mem_fill(uint16_t seg, uint16_t off, uint8_t value, uint32_t count)
{
    count = window_count(off, count);
    if (seg == DISPLAY_SEGMENT && adapter.memory.kind == MEMORY_PACKED) {
        uint32_t address = adapter.windows.write_base + off;
        if (uint32_t inside = packed_count(address, count))
            std::memset(packed_bytes() + address, value, inside);
        ++adapter.memory.writes;
    } else if (is_display(seg)) {
        bool upper = seg == UPPER_PLANE_SEGMENT;
        for (uint32_t i = 0; i < count; ++i)
            display_write(uint16_t(off + i), upper, value);
    } else if (seg == TEXT_SEGMENT || seg == ROM_SEGMENT) {
        for (uint32_t i = 0; i < count; ++i)
            mem_write(seg, uint16_t(off + i), value);
    } else if (uint8_t* p = conventional_address(seg, off, count)) {
        std::memset(p, value, count);
    }
}

uint8_t* far_data(uint16_t seg, uint32_t bytes)
{
    if (is_display(seg) || seg == TEXT_SEGMENT || seg == ROM_SEGMENT)
        return nullptr;
    return conventional_address(seg, 0, bytes);
}
