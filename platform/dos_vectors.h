// Interrupt vectors 23h (Ctrl-C) and 24h (critical error), and how DOS enters them.
#pragma once
#include <cstdint>

struct Regs;

// Critical-error kinds, as DOS passes them in the low byte of DI.
enum CriticalError : uint8_t {
    CRITICAL_WRITE_PROTECTED = 0x00,
    CRITICAL_NOT_READY = 0x02,
    CRITICAL_READ_FAULT = 0x0B,
    CRITICAL_WRITE_FAULT = 0x0A,
};

// The default vectors (the end of the process with code 1 after Ctrl-C, code 2 after a
// critical error).
void reset_vectors();

// Enters the installed critical-error handler. A handler that returns is answered with Abort:
// the program ends with return code 2.
[[noreturn]] void enter_critical_error(CriticalError kind);

// Enters the installed Ctrl-C handler; one that returns ends the program with return code 1.
[[noreturn]] void enter_ctrl_c();

// DOS checks for a break the host noted at every call and in every key wait: with interrupts
// enabled the Ctrl-C handler is entered.
void check_break();

// 25h: AL the vector, data the handler. 35h: AL the vector -> data the handler.
void dos_set_vector(Regs& r);
void dos_get_vector(Regs& r);
