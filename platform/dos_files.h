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
void dos_attributes(Regs& r); // 43h: AL 00h, data the path -> CX attributes
// 56h: data the old path, es_di_data the new one. AL 00h as in DOS: a new name that is taken
// is refused. AL 01h, this DOS's own: a file or link of the new name is replaced in the same
// step (a link itself, never what it leads to); a directory or read-only file is not.
void dos_rename(Regs& r);
// 5Ah: data a directory ("" the current one, else ending in "\" or ":") with room for 13 more
// bytes, CX attribute -> AX handle of a new file of a name DOS makes up, 8 hex digits, which is
// appended to the path. A signal that ends the program deletes the file until it is renamed or
// deleted.
void dos_create_temporary(Regs& r);
void dos_commit(Regs& r); // 68h: BX handle; what was written reaches the disk
