// The terminal front end: the emulated screen drawn in the terminal on standard output (text
// mode as characters in the attribute colours, graphics as 24-bit half-block cells), and the
// keyboard read in raw mode as DOS key codes. Its record is TERMINAL_FRONT_END (front_end.h);
// what this header declares are its parts that tests and terminal_frame.cpp share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Decodes bytes read from the terminal into DOS key codes (0 and a scan code for function keys,
// arrows, PgUp and PgDn). The bytes of a sequence cut short stay in `pending` for the next
// call; with `final_call` set a lone Esc there is taken as the Esc key.
void decode_terminal_input(std::string& pending, bool final_call, std::string& keys);

// The screen as terminal cells of columns x rows: one character and two colours each
// (terminal_frame.cpp). Sizes are cut to MAX_FRAME_COLUMNS x MAX_FRAME_ROWS.
constexpr int MAX_FRAME_COLUMNS = 1000;
constexpr int MAX_FRAME_ROWS = 500;
struct TerminalCell {
    uint32_t code = ' ';
    uint32_t fg = 0; // 0x00RRGGBB
    uint32_t bg = 0;
    bool operator==(const TerminalCell& o) const
    {
        return code == o.code && fg == o.fg && bg == o.bg;
    }
};
struct TerminalFrame {
    int columns = 0;
    int rows = 0;
    std::vector<TerminalCell> cells; // row by row
};
void build_terminal_frame(int columns, int rows, TerminalFrame& frame);

// The escape sequences that turn the terminal from showing `before` to showing `after` (same
// size): cursor moves and colours only for the cells that differ. An empty `before` redraws
// every cell.
std::string terminal_frame_update(const TerminalFrame& before, const TerminalFrame& after);

// The rows of a text frame down to the last one that is not blank, each up to its last cell that
// is not blank (a space on black paper), in 24-bit colours (black paper as the terminal's own
// background), each row ended by a colour reset and a line feed.
std::string text_screen_lines(const TerminalFrame& frame);

// text_screen_lines of the whole 80 x 25 text screen in its colours; empty when it is blank.
std::string last_text_screen_lines();
