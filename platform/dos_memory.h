// Conventional memory as DOS hands it out in paragraphs. The memory map asks here for every
// segment that is not a display window.
#pragma once
#include <cstdint>

// Host address of seg:off in conventional memory when count bytes from there lie inside the
// arena, else null (the access is then dropped, or reads give FFh, as on an empty bus).
uint8_t* conventional_address(uint16_t seg, uint16_t off, uint32_t count);

void reset_dos_memory(uint32_t arena_kb);

struct Regs;
// DOS memory functions, called by the int21 dispatcher.
void dos_allocate(Regs& r);  // 48h
void dos_free(Regs& r);      // 49h
void dos_resize(Regs& r);    // 4Ah
