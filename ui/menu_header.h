// Text rows 0 and 1 of the file menu: the board, the mode table in use and its modes.
#pragma once

void draw_mode_header();
