// The C run-time library of the DOS compiler, built over interrupt 21h: buffered-stream files,
// the near heap, console input and output, find-first/find-next and the time in seconds.
// The system code uses these where the original used the standard library.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pc.h"

// Files. Modes "rb" (open for reading) and "wb" (create or truncate); untranslated bytes.
// stream_open returns null when DOS refuses; the other calls return what DOS did.
struct FileStream;
FileStream* stream_open(const char* path, const char* mode);
int stream_close(FileStream* stream);                                        // 0 or -1
uint32_t stream_read(FileStream* stream, void* to, uint32_t count);          // bytes read
uint32_t stream_write(FileStream* stream, const void* from, uint32_t count); // bytes written
int stream_seek(FileStream* stream, int32_t offset, int origin);             // SEEK_SET.., 0 or -1
int16_t stream_handle(FileStream* stream);                                   // the DOS handle
int stream_flush(FileStream* stream); // writes what the buffer holds (fflush): 0 or -1
// DOS 68h: DOS puts what it holds of the file on the disk (the C library's _commit): 0 or -1.
int stream_commit(FileStream* stream);
// Closes the stream without writing what its buffer holds: for a file about to be deleted.
void stream_discard(FileStream* stream);
// DOS 5Ah: a new file of a name DOS makes up, open for writing, in the directory that `path`
// names ("" for the current one, else ending in "\" or ":"). DOS appends the name to `path`,
// which must have room for TEMPORARY_NAME_ROOM more bytes. Null when DOS refuses.
constexpr int TEMPORARY_NAME_ROOM = 13;
FileStream* stream_open_temporary(char* path);
int file_delete(const char* path); // 0 or -1
// DOS 56h: renames a file, 0 or -1. With `replace` a file of the new name is replaced in the
// same step, as the host renames (this DOS's 56h with AL = 01h); without, it is refused.
int file_rename(const char* from, const char* to, bool replace);
// DOS 43h with AL = 00h: the attributes of a file or directory, or -1 when DOS finds none.
int file_attributes(const char* path);

// Find-first and find-next with an attribute (DOS 4Eh, 4Fh through the given DTA). 0 when a
// file was found, else the DOS error code.
int dos_findfirst(const char* spec, uint16_t attribute, DiskTransferArea* dta);
int dos_findnext(DiskTransferArea* dta);

// The near heap of the 64 KB data segment: first fit; near_largest_free is the size of the
// largest block that near_malloc could return now (the C library's _memmax).
void* near_malloc(size_t size);
void near_free(void* block);
size_t near_largest_free();
// Shrinks a block in place and gives the rest back to the heap (the C library's _expand to a
// smaller size). Returns the block, or null (block unchanged) for a larger size or a bad block.
void* near_shrink(void* block, size_t size);

// Console. getch reads one byte without echo (DOS 08h, Ctrl-C checked); kbhit is DOS 0Bh.
// console_print writes text to standard output; console_print_line adds a line end (puts).
int console_getch();
bool console_kbhit();
void console_print(const char* text);
void console_print_line(const char* text);

// Seconds since an arbitrary epoch (the C library's time()).
int32_t time_seconds();

// Closes every stream without flushing it: the library as a fresh program finds it. Called by
// reset_machine.
void reset_runtime_library();

// The run-time library's ordinary exit: ends the program with the low 8 bits of code.
[[noreturn]] void library_exit(int code);
