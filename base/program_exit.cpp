#include "base/program_exit.h"

#include "base/text_services.h"
#include "platform/pc.h"
#include "platform/runtime_library.h"

static const uint8_t CTRL_C_VECTOR = 0x23;
static const uint8_t CRITICAL_ERROR_VECTOR = 0x24;
static const uint8_t CURSOR_OFF_BIT = 0x20; // bit 5 of the cursor start line hides the cursor

// DOS function 09h prints up to the "$"; the text carries no line end.
static const char DISK_ERROR_TEXT[] =
    "File read/write error-drive may be open or disk unformatted$";

void (*abandon_work)() = nullptr;

// The handlers end the program in the middle of whatever it is doing: what that work left open
// is put away first.
static void abandon_open_work()
{
    if (abandon_work)
        abandon_work();
}

// The vectors in force when the program started, put back on the way out.
static InterruptHandler saved_ctrl_c_vector = nullptr;
static InterruptHandler saved_critical_error_vector = nullptr;

void install_handlers()
{
    saved_ctrl_c_vector = get_vector(CTRL_C_VECTOR);
    saved_critical_error_vector = get_vector(CRITICAL_ERROR_VECTOR);
    set_vector(CTRL_C_VECTOR, ctrl_c_handler);
    set_vector(CRITICAL_ERROR_VECTOR, critical_error_handler);
}

static void show_cursor()
{
    Regs r{};
    r.ax = 0x0300;
    int10(r);
    r.ax = 0x0100;
    r.cx = make_word(uint8_t(high_byte(r.cx) & ~CURSOR_OFF_BIT), low_byte(r.cx));
    int10(r);
}

void exit_program(uint8_t code)
{
    set_vector(CTRL_C_VECTOR, saved_ctrl_c_vector);
    set_vector(CRITICAL_ERROR_VECTOR, saved_critical_error_vector);
    show_cursor();
    Regs r{};
    r.ax = make_word(0x4C, code);
    int21(r);
    // DOS does not come back from 4Ch; should it ever, the library's exit ends just the same.
    library_exit(code);
}

void ctrl_c_handler()
{
    abandon_open_work();
    call_video_bios(3, 0, 0, 0);
    exit_program(EXIT_AFTER_CTRL_C);
}

void critical_error_handler()
{
    abandon_open_work();
    call_video_bios(3, 0, 0, 0);
    Regs r{};
    r.ax = 0x0900;
    r.data = const_cast<char*>(DISK_ERROR_TEXT);
    int21(r);
    exit_program(EXIT_CRITICAL_ERROR);
}
