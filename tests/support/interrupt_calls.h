// Interrupt calls from tests with the registers as arguments.
#pragma once
#include "platform/pc.h"

inline Regs interrupt_call(void (*service)(Regs&), uint16_t ax, uint16_t bx, uint16_t cx,
                           uint16_t dx, void* data)
{
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.data = data;
    service(r);
    return r;
}

inline Regs dos_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                     void* data = nullptr)
{
    return interrupt_call(int21, ax, bx, cx, dx, data);
}

// DOS 49h and 4Ah: the memory block is named by ES.
inline Regs dos_block_call(uint16_t ax, uint16_t es, uint16_t bx = 0)
{
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.es = es;
    int21(r);
    return r;
}

// DOS 56h: a second buffer at ES:DI beside the one at DS:DX.
inline Regs dos_es_di_call(uint16_t ax, void* data, void* es_di_data)
{
    Regs r{};
    r.ax = ax;
    r.data = data;
    r.es_di_data = es_di_data;
    int21(r);
    return r;
}

inline Regs bios_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                      void* data = nullptr)
{
    return interrupt_call(int10, ax, bx, cx, dx, data);
}
