// DOS file handles over host files, and find-first/find-next over the DOS namespace.
#pragma once
#include <cstdint>

struct Regs;

constexpr int MAX_OPEN_FILES = 20;   // handles of the process, the five standard ones included
constexpr int FIRST_FILE_HANDLE = 5; // 0-4: stdin, stdout, stderr, aux, prn

// All handles above the standard ones closed, the DTA back at its default, no searches.
void reset_dos_files();

void dos_create(Regs& r);     // 3Ch: data the path, CX attribute -> AX handle
void dos_open(Regs& r);       // 3Dh: data the path, AL mode -> AX handle
void dos_close(Regs& r);      // 3Eh: BX handle
void dos_read(Regs& r);       // 3Fh: BX handle, CX count, data the buffer -> AX bytes read
void dos_write(Regs& r);      // 40h: BX handle, CX count (0 truncates), data -> AX written
void dos_delete(Regs& r);     // 41h: data the path
void dos_seek(Regs& r);       // 42h: BX handle, AL origin, CX:DX offset -> DX:AX position
void dos_set_dta(Regs& r);    // 1Ah: data the DiskTransferArea
void dos_get_dta(Regs& r);    // 2Fh: -> data
void dos_find_first(Regs& r); // 4Eh: data the specification, CX attribute
void dos_find_next(Regs& r);  // 4Fh: the search in the DTA goes on
