// The menu of matching files.
#pragma once
#include <cstdint>

#include "loader/show_picture.h"

// One line of the menu: "%-12s %3dK", the name padded to 12 characters and the size in
// thousands of bytes. Sizes of 1000K and more take a fourth digit, so the record holds 18
// characters and the terminating zero; sizes are cut at 9999K.
constexpr int MENU_ENTRY_SIZE = 19;
constexpr int MENU_CAPACITY = 500;
constexpr int MENU_NAME_WIDTH = 12;
constexpr int MENU_ROWS = 20;
constexpr int MENU_COLUMNS = 4;
constexpr int MENU_PAGE = MENU_ROWS * MENU_COLUMNS;
constexpr int MENU_FIRST_ROW = 2;
constexpr int MENU_COLUMN_WIDTH = 20;
constexpr uint16_t MESSAGE_ROW = 22;

constexpr uint8_t ATTR_BLUE = 1;
constexpr uint8_t ATTR_RED = 4;
constexpr uint8_t ATTR_MARKED = 5;
constexpr uint8_t ATTR_PLAIN = 6;

struct MenuEntry {
    char text[MENU_ENTRY_SIZE];
};

// The menu's state while it runs.
extern MenuEntry* menu_list;
extern int16_t file_count;
extern int16_t page_top;
extern int16_t page_last;
extern int16_t bar_index;
extern int16_t marked_list[MENU_CAPACITY];
extern int16_t marked_count;
extern bool message_shown; // a message is on row 22

// Fills entries from `first` on, at most `room` of them; the number made.
int16_t read_directory(const char* spec, MenuEntry* first, int16_t room);
void draw_menu(int16_t top, int16_t last);
void toggle_bar(int16_t index);
void mark_entry(int16_t index);
void unmark_entry(int16_t index, int16_t position);
void menu_move(int16_t delta);
// picture_path = dir_part and the entry's name; ERR_OPEN (the path cut) when it does not fit.
int16_t build_picture_path(int16_t entry);

int16_t file_menu(char* spec, ShowFunction show);
