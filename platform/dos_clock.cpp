// The clock comes from the front end: real local time in the window, virtual time headless.
#include "platform/dos_clock.h"

#include "platform/dos_vectors.h"
#include "platform/host/host.h"
#include "platform/pc.h"

void dos_get_date(Regs& r)
{
    HostTime t;
    if (!host_clock(t))
        enter_ctrl_c();
    r.cx = t.year;
    r.dx = make_word(t.month, t.day);
    r.ax = make_word(high_byte(r.ax), t.weekday);
}

void dos_get_time(Regs& r)
{
    HostTime t;
    if (!host_clock(t))
        enter_ctrl_c();
    r.cx = make_word(t.hour, t.minute);
    r.dx = make_word(t.second, t.hundredths);
    r.ax = make_word(high_byte(r.ax), 0);
}
