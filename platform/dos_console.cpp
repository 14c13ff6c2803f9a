// Console input comes from the front end (key script, then the window's keyboard); output goes
// to the host's standard output.
#include "platform/dos_console.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dos_vectors.h"
#include "platform/host/host.h"
#include "platform/host/host_files.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t CTRL_C = 0x03;
constexpr size_t MAX_PRINT_STRING = 65536; // a "$" string cannot run past its segment

constexpr int STANDARD_OUTPUT = 1;

// What the C library holds goes first, so that the program's printf and DOS output keep their
// order.
void write_stdout(const char* text, size_t count)
{
    std::fflush(stdout);
    uint32_t done = 0;
    host_write_file(host_standard_stream(STANDARD_OUTPUT), reinterpret_cast<const uint8_t*>(text),
                    uint32_t(count), done);
}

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
        write_stdout(text, count);
    r.ax = make_word(high_byte(r.ax), '$');
}

void dos_print_char(Regs& r)
{
    char c = char(low_byte(r.dx));
    write_stdout(&c, 1);
    r.ax = make_word(high_byte(r.ax), uint8_t(c));
}

void dos_terminate(Regs& r)
{
    end_program(low_byte(r.ax));
}

void end_program(int code)
{
    std::fflush(stdout);
    host_shutdown(); // first, so that its --shot counts towards the exit code
    std::exit(host_exit_code(code));
}
