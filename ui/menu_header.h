// Text rows 0 and 1 of the file menu: the board, the mode table in use and its modes.
#pragma once

void draw_mode_header();

// The columns that row 0's board line takes ("512K ORCHID DESIGNER VGA" takes 24).
int board_line_length();
