// What every picture writer is built on: the output name and its dialogue, the saved strip,
// the packing notice, buffered output and the closing report.
#pragma once
#include <cstdint>

#include "platform/runtime_library.h"

constexpr uint16_t STRIP_LAST_LINE = 80; // the strip keeps scan lines 0 to 80 under the prompts
constexpr int OUTPUT_NAME_SIZE = 28;     // a 23-character base name, a 4-character extension
constexpr uint16_t PUT_LIMIT = 32000;
constexpr uint16_t PUT_WORDS_LIMIT = 16000;

// The output's directory part and the name DOS makes up for the file written there.
constexpr int TEMPORARY_NAME_SIZE = OUTPUT_NAME_SIZE + TEMPORARY_NAME_ROOM;

struct WriterState {
    char output_name[OUTPUT_NAME_SIZE];
    // The picture is written to a new file of DOS's naming in the output's directory, which
    // replaces a file of the output's name only once it is complete; empty while there is none.
    char temporary_name[TEMPORARY_NAME_SIZE];
    // A finished file of the same save (Dr. Halo's palette), put in place with this one.
    WriterState* companion;
    uint16_t far_block;      // segment of the saved strip; 0 while not held
    uint16_t far_paragraphs; // its size
    uint8_t* near_buffer;    // null while not held
    uint16_t near_size;
    FileStream* output_file; // null while not open
    uint16_t byte_fill;
    uint8_t* byte_position;
    uint16_t word_fill;
    uint8_t* word_position;
};

// The screen under the result lines of the last save. The lines stay over the picture until
// it is drawn again; the next save first puts the picture back under them, so that it saves
// the picture and not the last save's report.
struct UnderResultLines {
    uint16_t far_block; // 0 while nothing is kept
    uint16_t first_line, last_line, width;
};
extern UnderResultLines under_result_lines;
void restore_under_result_lines(); // puts the picture back and releases the copy
void release_under_result_lines(); // the picture was drawn again: releases the copy

// The save under way, from writer_begin to writer_end: the Ctrl-C and critical-error handlers
// end the program in the middle of it, and abandon_save closes and deletes the files the save
// has made under their temporary names, so that no half-written file is left and every file
// the save was to replace stays as it was. Null between saves.
extern WriterState* save_in_progress;
void abandon_save();

// Takes the save's memory and settles the output's name with the user. A companion is a file
// of the same save already written, which stays under its temporary name until this one is
// complete too.
int16_t writer_begin(WriterState& state, const char* base_name, const char* extension,
                     uint16_t near_size, WriterState* companion = nullptr);
// Creates the file the picture is written to, under a temporary name in the output's
// directory. 0, or ERR_OUTPUT when the directory takes no new file or the output's name
// belongs to a directory or a read-only file, which a save does not replace.
int16_t writer_create(WriterState& state);
// The common start of a save: writer_begin, the packing notice and writer_create.
// 0, writer_begin's ERR_MEMORY, or ERR_OUTPUT when the file cannot be created.
int16_t writer_open(WriterState& state, const char* base_name, const char* extension,
                    uint16_t near_size, const char* format_name, WriterState* companion = nullptr);
// Writes the output's last bytes, has DOS put the file on the disk and closes it: 0, or
// ERR_FILE when any of it fails. The file keeps its temporary name.
int16_t writer_close(WriterState& state);
void save_strip(WriterState& state);
void restore_strip(WriterState& state);
void announce_packing(WriterState& state, const char* format_name);
uint8_t ask_yes_no(uint16_t row, uint16_t col, const char* question);
void read_name(char* buffer, uint8_t colour, uint16_t max);
void writer_pause();
void draw_text(uint16_t row, uint16_t col, uint8_t colour, const char* text);
// Bytes (words, low byte first) gathered in the near buffer up to limit, which is written out
// before data that would not fit; data longer than limit goes straight to the file. The fill
// after the call, 0 when data went straight out, or ERR_FILE.
int16_t put_bytes(WriterState& state, const uint8_t* data, uint16_t count, uint16_t limit);
int16_t put_words(WriterState& state, const uint16_t* data, uint16_t count, uint16_t limit);
// What the near buffer holds goes to the file: 0, or ERR_FILE.
int16_t flush_bytes(WriterState& state);
int16_t flush_words(WriterState& state);
void ega_to_rgb(uint8_t* table);
// Closes the output; when the save succeeded its files replace the ones of their names, else
// they are deleted. Then the report: "File saved as", or the failure and a wait for a key.
void writer_end(WriterState& state, int16_t status);
