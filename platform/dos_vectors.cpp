// The two vectors that DOS enters in the middle of a call. Both handlers end the program, so
// the interrupted call is never resumed.
#include "platform/dos_vectors.h"

#include "platform/dos_console.h"
#include "platform/host/host.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t CTRL_C_VECTOR = 0x23;
constexpr uint8_t CRITICAL_ERROR_VECTOR = 0x24;
constexpr int CTRL_C_RETURN_CODE = 1;
constexpr int CRITICAL_ERROR_RETURN_CODE = 2;
constexpr int VECTOR_COUNT = 256;

void default_ctrl_c()
{
    host_report("lumo: Ctrl-C\n");
    end_program(CTRL_C_RETURN_CODE);
}

void default_critical_error()
{
    host_report("Critical error\n");
    end_program(CRITICAL_ERROR_RETURN_CODE);
}

// A null entry means no handler is installed. Indexing needs no range check, since a uint8_t
// number or the low byte of AX cannot go past entry 255.
struct VectorTable {
    InterruptHandler entries[VECTOR_COUNT] = {};
};

VectorTable vectors;

} // namespace

void reset_vectors()
{
    vectors = VectorTable{};
    vectors.entries[CTRL_C_VECTOR] = default_ctrl_c;
    vectors.entries[CRITICAL_ERROR_VECTOR] = default_critical_error;
}

InterruptHandler get_vector(uint8_t number)
{
    return vectors.entries[number];
}

void set_vector(uint8_t number, InterruptHandler handler)
{
    vectors.entries[number] = handler;
}

void enter_critical_error(CriticalError)
{
    // A null vector skips the call. A handler that returns falls through to end_program, which
    // keeps the [[noreturn]] promise.
    if (InterruptHandler handler = vectors.entries[CRITICAL_ERROR_VECTOR])
        handler();
    end_program(CRITICAL_ERROR_RETURN_CODE);
}

void enter_ctrl_c()
{
    // Cleared before the handler runs, so that a check_break reached from inside it does not enter
    // it again for the same break.
    host_clear_break();
    if (InterruptHandler handler = vectors.entries[CTRL_C_VECTOR])
        handler();
    end_program(CTRL_C_RETURN_CODE);
}

void check_break()
{
    // With interrupts disabled the break is left noted, not cleared, so a later check can still
    // act on it.
    if (host_break_noted() && interrupts_enabled())
        enter_ctrl_c();
}

void dos_set_vector(Regs& r)
{
    vectors.entries[low_byte(r.ax)] = reinterpret_cast<InterruptHandler>(r.data);
}

void dos_get_vector(Regs& r)
{
    r.data = reinterpret_cast<void*>(vectors.entries[low_byte(r.ax)]);
}
