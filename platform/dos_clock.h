// DOS date and time.
#pragma once

struct Regs;

void dos_get_date(Regs& r); // 2Ah: CX year, DH month, DL day, AL weekday
void dos_get_time(Regs& r); // 2Ch: CH hour, CL minute, DH second, DL hundredths
