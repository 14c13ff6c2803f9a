// Interrupt 21h: DOS looks for a noted Ctrl-C, then hands the call to its service. A file read
// looks at the keyboard for a Ctrl-C first: a long decode makes no other call.
#include "platform/dos.h"

#include "platform/dos_clock.h"
#include "platform/dos_console.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/dos_vectors.h"
#include "platform/host/host.h"

void int21(Regs& r)
{
    constexpr uint8_t READ_FUNCTION = 0x3F;
    if (high_byte(r.ax) == READ_FUNCTION)
        host_poll_break();
    check_break();
    switch (high_byte(r.ax)) {
    case 0x02: dos_print_char(r); break;
    case 0x08: dos_read_key(r); break;
    case 0x09: dos_print_string(r); break;
    case 0x0B: dos_key_available(r); break;
    case 0x1A: dos_set_dta(r); break;
    case 0x25: dos_set_vector(r); break;
    case 0x2A: dos_get_date(r); break;
    case 0x2C: dos_get_time(r); break;
    case 0x2F: dos_get_dta(r); break;
    case 0x35: dos_get_vector(r); break;
    case 0x3C: dos_create(r); break;
    case 0x3D: dos_open(r); break;
    case 0x3E: dos_close(r); break;
    case 0x3F: dos_read(r); break;
    case 0x40: dos_write(r); break;
    case 0x41: dos_delete(r); break;
    case 0x42: dos_seek(r); break;
    case 0x43: dos_attributes(r); break;
    case 0x48: dos_allocate(r); break;
    case 0x49: dos_free(r); break;
    case 0x4A: dos_resize(r); break;
    case 0x4C: dos_terminate(r); break;
    case 0x4E: dos_find_first(r); break;
    case 0x4F: dos_find_next(r); break;
    case 0x56: dos_rename(r); break;
    case 0x5A: dos_create_temporary(r); break;
    case 0x68: dos_commit(r); break;
    default: dos_fail(r, DOS_ERROR_BAD_FUNCTION); break;
    }
}
