// GIF87a output, plain or interlaced.
#pragma once
#include <cstdint>

#include "writers/writer.h"

constexpr uint16_t LZW_TABLE_CODES = 4096; // 12-bit codes
constexpr uint16_t LZW_MAX_WIDTH = 12;
constexpr uint16_t SUB_BLOCK_BYTES = 254;
constexpr uint16_t GIF_NEAR_SIZE = 20010; // the near buffer the encoder's sub-blocks go into

constexpr uint16_t LZW_STRING_SLOTS = 8192;       // the 4094 strings fill at most half the slots
constexpr uint16_t LZW_SMALL_TABLE_BYTES = 20500; // the least the encoder's table may take

// The string table as an open-addressing hash over the pair (prefix code, pixel value), so that
// finding a string costs the same however many strings extend its prefix. A slot holds the
// prefix in bits 20-31, the pixel in bits 12-19 and the string's code in bits 0-11; 0 is an
// empty slot (no string code is ever 0). A save takes this table when the near heap has room
// for it beside the line and output buffers, else a block of LZW_SMALL_TABLE_BYTES with fewer
// slots and longer probes; the codes are the same either way. It is searched only when DOS has
// no block for the faster far tables below.
struct LzwStringTable {
    uint32_t slots[LZW_STRING_SLOTS];
};

// The tables of a save that gets a DOS block for them. A string of two pixels (a root code and
// a pixel) is found in one step, at its pixel pair in pair_codes; only the longer strings are
// hashed, into twice the slots of the near table. A pair entry holds the string's code in bits
// 0-11 and, in bits 12-15, the generation of the table it belongs to (1 to 15): a table that
// starts again after a clear code moves to the next generation instead of emptying 128 KB, and
// the entries are cleared only when the generations wrap.
constexpr uint32_t LZW_PAIR_CODES = 65536;
constexpr uint16_t LZW_FAR_SLOTS = 16384;
struct LzwFarTables {
    uint16_t pair_codes[LZW_PAIR_CODES];
    uint32_t slots[LZW_FAR_SLOTS];
};
constexpr uint16_t LZW_FAR_TABLE_PARAGRAPHS = sizeof(LzwFarTables) / 16;

// What changes with every code: the table's next code and width, and the emitter's accumulator.
// The encoding loop works on a copy of it in a local, whose fields the compiler holds in
// registers; the copy is written back before a cold path, which works on the encoder's, and taken
// again after it. The pair generation changes only when a cold path starts a new table; it
// stands here so that the loop reads it from a register.
struct LzwLoopState {
    uint32_t next_code, code_width;
    // The string whose code this is widens the codes after the next one, or, at 12 bits, fills
    // the table. The decoder, one entry behind, widens just in time.
    uint32_t widening_code;
    uint64_t accumulator;
    uint32_t pending_bits;
    uint32_t raw_held;        // bytes of the raw area in use
    uint32_t pair_generation; // the pair entries' bits 12-15 of the current table
};

// One save's encoder: the string table state, and the emitter that packs codes through a 64-bit
// accumulator. The codes' bytes gather in the raw area at the end of the writer's near buffer;
// whole sub-blocks of them are copied into the framed area at its start, with their length
// bytes, and the framed area goes to the file when it is full. Between codes 0 to 7 bits are
// pending; the encoding loop stores the accumulator's low eight bytes after each code and
// keeps its whole bytes.
struct LzwEncoder {
    WriterState* writer;
    uint32_t* slots;
    uint16_t slot_count;  // LZW_STRING_SLOTS, fewer in a small block, LZW_FAR_SLOTS far
    uint16_t* pair_codes; // null when the strings of two pixels are hashed with the others
    uint16_t code_size, clear_code, end_code;
    LzwLoopState s;
    uint16_t framed_held; // bytes of the framed area in use
};

int16_t save_gif(const char* base_name, bool interlaced);

// Empties the string table and starts the code width again at code_size + 1.
void lzw_reset(LzwEncoder& enc);
// Packs one code in the current width; 0, or ERR_FILE when the near buffer could not be
// written out.
int16_t lzw_emit(LzwEncoder& enc, uint16_t code);
// Makes an encoder with an empty emitter for pictures of code_size bits, over the given table
// and the writer's near buffer (GIF_NEAR_SIZE bytes).
void lzw_start(LzwEncoder& enc, WriterState& writer, LzwStringTable& table, uint16_t code_size);
// The same over a table of slot_count slots (4096 to LZW_STRING_SLOTS) in a block of the caller.
void lzw_start_in_slots(LzwEncoder& enc, WriterState& writer, uint32_t* slots, uint16_t slot_count,
                        uint16_t code_size);
// The same over the far tables of a DOS block.
void lzw_start_far(LzwEncoder& enc, WriterState& writer, LzwFarTables& tables, uint16_t code_size);
// Encodes `count` pixel values, continuing the string of the previous call (the first call of a
// picture passes have_prefix false). Returns 0 or ERR_FILE.
int16_t lzw_encode_pixels(LzwEncoder& enc, const uint8_t* pixels, uint32_t count, bool& have_prefix,
                          uint16_t& prefix);
// Emits the last string, the end code and the closing zero code, closes the sub-blocks with the
// block terminator and the trailer, and writes everything held. 0 or ERR_FILE.
int16_t lzw_finish(LzwEncoder& enc, bool have_prefix, uint16_t prefix);
