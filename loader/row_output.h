// Where the decoder's rows go: the four planes of a 16-colour mode (whole bytes held for a few
// rows and written a plane at a time, the bytes a row shares with its neighbours in write mode
// 2), banked display memory of a 256-colour mode, or a far-memory picture buffer; and which
// rows of an interlaced or over-tall image are written.
#pragma once
#include <cstdint>

// The widest row that is written: wider images are cut there.
constexpr uint16_t LINE_BUFFER_SIZE = 1116;

// Banks from here on are never written: the banks the chip set reaches of the configured ones.
extern uint16_t bank_limit;

constexpr int PLANE_COUNT = 4;
constexpr uint32_t PLANE_ROW_BYTES = LINE_BUFFER_SIZE / 8; // whole bytes of the widest row

// The adapter between planar rows: write mode 2 through the Bit Mask on all four planes, or
// write mode 0 with a full Bit Mask on the one plane the Map Mask names.
constexpr uint8_t ALL_PLANES = 0xFF;

// Whole bytes of rows held back, plane by plane, bit 7 of a byte its leftmost pixel: room for
// eight of the widest rows. Held rows go out together, a plane at a time, so that the Map Mask
// changes once a plane for all of them.
constexpr uint32_t HELD_BYTES = 8 * PLANE_ROW_BYTES;
using PlaneRows = uint8_t[PLANE_COUNT][HELD_BYTES];
// A run of held bytes, for rows that lie one after the other in the planes, and how many runs
// may wait.
struct HeldRun {
    uint32_t address; // plane byte of the run's first byte
    uint16_t at;      // its first byte among the held bytes
    uint16_t bytes;
};
constexpr int HELD_RUNS = 8;

// How a row is split into its planes' bytes: eight pixels at a time in a 64-bit multiply, or
// sixteen in SSE2 or thirty-two in AVX2 registers, the bytes left over by the narrower ones.
// All give the same bytes.
enum PlaneSplit : uint8_t { SPLIT_BY_EIGHT, SPLIT_BY_SIXTEEN, SPLIT_BY_THIRTY_TWO };

// Where rows go and which of them are written.
struct RowOutput {
    bool planar = false;    // the four planes of a 16-colour mode
    bool to_memory = false; // a far-memory picture buffer
    bool double_size = false;
    uint16_t segment = 0;
    uint32_t first = 0;     // address of the image's first pixel: plane or linear byte
    uint32_t pitch = 0;     // linear output: bytes from one row to the next
    uint16_t stride = 0;    // planar output: bytes from one display row to the next
    uint16_t width = 0;     // pixels of a row that are written
    uint16_t row_limit = 0; // display rows from the image's top that may be written
    uint8_t bit_mask = 0x80;
    uint32_t plane_limit = 0;
    uint16_t image_height = 0;
    bool interlaced = false;
    uint16_t rows_done = 0; // rows of the data so far
    uint16_t next_row = 0;  // image row the next row of the data goes to
    int pass = 0;
    uint16_t row_step = 1;
    uint8_t doubled[2 * LINE_BUFFER_SIZE];
    uint8_t plane = ALL_PLANES; // the plane of write mode 0, or ALL_PLANES in write mode 2
    PlaneSplit split = SPLIT_BY_EIGHT;
    HeldRun held[HELD_RUNS]; // the rows held, their bytes kept by row_output.cpp
    int held_runs = 0;
    uint32_t held_bytes = 0;
    bool keyed = false; // rows hold colour indexes, and pixels of `key` are not drawn
    uint8_t key = 0;
};

// Sets up `out` for one image and the adapter for its rows: bank 0 and write mode 2 with the
// Bit Mask selected for planes, the start bank for banked memory.
void set_up_output(RowOutput& out, uint16_t segment, uint16_t offset, uint16_t width, uint16_t skip,
                   bool double_size, uint16_t row_limit, bool to_memory, uint16_t start_bank,
                   uint16_t bit_mask, uint16_t stride);
// The widest split this processor runs; rows are split so.
PlaneSplit widest_split();
// Splits the first `bytes` whole bytes of `line` (eight pixels each) into `planes` from byte
// `at` on, as far as HELD_BYTES, in the way `split` names, which the processor must run.
void split_into_planes(PlaneRows& planes, uint32_t at, const uint8_t* line, uint32_t bytes,
                       PlaneSplit split);
// A row of the data is complete: it goes to its place, if it has one.
void write_row(RowOutput& out, const uint8_t* line);
// Writes the rows still held, then puts the adapter back to write mode 0, a full Bit Mask and
// all four planes in the Map Mask after planar rows.
void finish_output(RowOutput& out);
