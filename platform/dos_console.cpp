// Console input comes from the front end (key script, then the window's keyboard); output goes
// to the host's standard output.
#include "platform/dos_console.h"

#include "platform/dos_vectors.h"
#include "platform/host/host.h"
#include "platform/host/host_files.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t CTRL_C = 0x03;
constexpr size_t MAX_PRINT_STRING = 65536; // a "$" string cannot run past its segment

} // namespace

void dos_read_key(Regs& r)
{
    uint8_t key = 0;
    KeyState state;
    while ((state = host_read_key(key)) == KEY_NONE)
        check_break(); // a break noted during the wait
    if (state == KEY_BREAK || key == CTRL_C)
        enter_ctrl_c();
    r.ax = make_word(high_byte(r.ax), key);
}

void dos_key_available(Regs& r)
{
    uint8_t key = 0;
    KeyState state = host_peek_key(key);
    if (state == KEY_BREAK)
        enter_ctrl_c();
    if (state == KEY_READY && key == CTRL_C) {
        host_read_key(key); // DOS takes the Ctrl-C out of the buffer before it enters 23h
        enter_ctrl_c();
    }
    r.ax = make_word(high_byte(r.ax), state == KEY_READY ? 0xFF : 0x00);
}

void dos_print_string(Regs& r)
{
    const char* text = static_cast<const char*>(r.data);
    if (text == nullptr)
        return;
    size_t count = 0;
    while (count < MAX_PRINT_STRING && text[count] != '$')
        ++count;
    if (count < MAX_PRINT_STRING) // without its "$" DOS would print the whole segment
        host_write_standard_output(text, count);
    r.ax = make_word(high_byte(r.ax), '$');
}

void dos_print_char(Regs& r)
{
    char c = char(low_byte(r.dx));
    host_write_standard_output(&c, 1);
    r.ax = make_word(high_byte(r.ax), uint8_t(c));
}

void dos_terminate(Regs& r)
{
    end_program(low_byte(r.ax));
}

void end_program(int code)
{
    host_end_program(code);
}
