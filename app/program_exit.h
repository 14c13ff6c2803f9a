// The interrupt handlers and the common exit routine.
#pragma once
#include <cstdint>

void install_handlers();
[[noreturn]] void exit_program(uint8_t code);
void ctrl_c_handler();
void critical_error_handler();
