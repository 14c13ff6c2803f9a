// Status codes shared by every load, view and save, the help screen and the message line.
#pragma once
#include <cstdint>

enum Status : int16_t {
    ERR_OPEN = -1,
    ERR_NOT_GIF = -2,
    ERR_FILE = -3,
    ERR_OUTPUT = -4,
    ERR_MEMORY = -5,
};

constexpr int MESSAGE_SIZE = 50; // a message holds at most 49 characters

void show_help(bool exit_after);
int16_t report_status(int16_t status, bool text_mode_first, const char* name);
