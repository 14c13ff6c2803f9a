// The converter's command line: the options after "--save FORMAT", its help, and the words it
// prints, made safe for a terminal. Used by converter.cpp.
#pragma once
#include <string>
#include <vector>

#include "platform/host/program_knowledge.h"

// The mode table asked for; TABLE_AT_START leaves the one the program starts on, 256 colours.
enum TableChoice { TABLE_AT_START, TABLE_VGA, TABLE_EGA };

struct ConvertOptions {
    const SaveFormat* format = nullptr;
    bool list_formats = false;
    std::string out_dir; // ends in "/"; empty: beside each picture
    bool force = false;
    bool cut = false;   // write what the display holds of a picture no mode holds whole
    bool gif87 = false; // without the program's /9: GIF89a pictures are refused
    TableChoice table = TABLE_AT_START;
    int mode_width = 0; // 0: the mode the program chooses
    int mode_height = 0;
    int mode_index = -1; // the entry of --mode in its table
    std::vector<std::string> files;
};

// The options and pictures of the command line, checked against the block (F4's table for EGA
// Paint, the entry of --mode). --save help prints the formats and ends the process with 0; a
// usage error is said and ends it with 64, before any picture.
ConvertOptions convert_options(int argc, char** argv, const ModeStructures* block);

// Host names and the program's words go onto a terminal: a C0 or C1 control (a line feed, an
// escape, CSI), DEL or a byte that is not part of well-formed UTF-8 would break the line or
// steer the terminal, and is shown as "?". Every line the converter prints passes here.
std::string printable(const std::string& text);
