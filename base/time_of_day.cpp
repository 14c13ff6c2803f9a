#include "base/time_of_day.h"

#include "platform/pc.h"

uint32_t time_of_day()
{
    Regs r{};
    r.ax = 0x2C00; // DOS 2Ch: CH hour, CL minute, DH second, DL hundredths
    int21(r);
    return ((uint32_t(high_byte(r.cx)) * 60 + low_byte(r.cx)) * 60 + high_byte(r.dx)) * 100 +
           low_byte(r.dx);
}

uint32_t hundredths_since(uint32_t start)
{
    return (time_of_day() + HUNDREDTHS_PER_DAY - start) % HUNDREDTHS_PER_DAY;
}
