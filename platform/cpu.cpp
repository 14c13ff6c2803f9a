// The interrupt flag. Nothing here is asynchronous: DOS looks at the flag before it enters the
// Ctrl-C handler for a pending break.
#include "platform/cpu.h"

#include "platform/pc.h"

namespace {
bool interrupt_flag = true;
}

void reset_cpu()
{
    interrupt_flag = true;
}
void disable_interrupts()
{
    interrupt_flag = false;
}
void enable_interrupts()
{
    interrupt_flag = true;
}
bool interrupts_enabled()
{
    return interrupt_flag;
}
