// The terminal front end of the browser build: a page has no terminal. It is never available
// and open_terminal refuses, so the calls that host.cpp makes only while a terminal is open are
// never reached.
#include "platform/host/terminal.h"

bool terminal_available()
{
    return false;
}

bool open_terminal(std::string& why)
{
    why = "a web page has no terminal";
    return false;
}

void close_terminal() {}

bool terminal_open()
{
    return false;
}

void terminal_pump() {}

void terminal_wait(uint32_t) {}

bool terminal_closed()
{
    return false;
}

bool terminal_key(uint8_t&)
{
    return false;
}

void terminal_take_key() {}

bool terminal_take_ctrl_c()
{
    return false;
}

void terminal_drop_keys() {}

uint64_t terminal_now_ms()
{
    return 0;
}
