// The run's mode, path buffers and switches: set from the command line, read by every layer.
#pragma once
#include <cstdint>

enum RunMode : uint8_t { RUN_MENU = 0, RUN_ONEFILE = 1, RUN_SLIDES = 2 };

constexpr int DIR_PART_SIZE = 50;
constexpr int FULL_SPEC_SIZE = 50;
// A menu's file_name is the whole joined specification, so it is as long as full_spec.
constexpr int FILE_NAME_SIZE = FULL_SPEC_SIZE;
constexpr int EXT_PART_SIZE = 6;
constexpr int DOS_NAME_LENGTH = 12; // an 8.3 name: eight characters, the dot and three
// The longest dir_part, the longest name a directory listing gives and the terminating zero.
constexpr int PICTURE_PATH_SIZE = DIR_PART_SIZE - 1 + DOS_NAME_LENGTH + 1;

extern char dir_part[DIR_PART_SIZE];
extern char file_name[FILE_NAME_SIZE];
extern char full_spec[FULL_SPEC_SIZE];
extern char ext_part[EXT_PART_SIZE];
extern bool keep_screen;
extern bool accept_gif89; // "/9": a GIF89a file is read too, with its transparency and frames
extern bool slides_active;

// dir_part followed by a picture's file name; built by the menu and the slide show before every
// load, and named by main after a failed slide show.
extern char picture_path[PICTURE_PATH_SIZE];
