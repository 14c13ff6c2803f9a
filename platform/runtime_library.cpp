// The C run-time library over interrupt 21h. Streams keep a 512-byte buffer in the library's
// own table (as the compiler's static FILE table does), so opening a file takes nothing from
// the near heap; a stream reads ahead only when the program reads through it.
#include "platform/runtime_library.h"

#include <cstdio>
#include <cstring>

#include "platform/dos_console.h"

namespace {

// A further open, once all twenty slots are taken, returns null without calling DOS.
constexpr int MAX_STREAMS = 20;
constexpr uint32_t STREAM_BUFFER_SIZE = 512;
constexpr uint32_t MAX_DOS_TRANSFER = 0xFFF0; // one DOS read or write moves at most this
constexpr uint16_t STDOUT_HANDLE = 1;

} // namespace

// A stream works in one direction from open to close, fixed by `writing`. The same two counters
// serve both: when reading, position + count is what the last refill brought in; when writing,
// position stays 0.
struct FileStream {
    bool in_use = false;
    bool writing = false;
    int16_t handle = -1;
    uint32_t count = 0;    // bytes in the buffer: unread when reading, unwritten when writing
    uint32_t position = 0; // next unread byte when reading
    uint8_t buffer[STREAM_BUFFER_SIZE];
};

namespace {

FileStream streams[MAX_STREAMS];

// One DOS call with the function number in the high byte of AX. Registers not passed are zero. The
// returned copy holds the carry flag, which the callers test for failure.
Regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, void* data = nullptr)
{
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.data = data;
    int21(r);
    return r;
}

// Moves any count in parts and returns the bytes moved: 100000 bytes go as 65520 and then 34480.
// An error and a short part both end the loop, so callers see only a smaller total. A count of 0
// makes no DOS call, which matters because a DOS write of 0 bytes cuts the file at its current
// position.
uint32_t dos_transfer(uint8_t function, int16_t handle, void* data, uint32_t count)
{
    uint32_t done = 0;
    while (done < count) {
        uint16_t part = uint16_t(count - done < MAX_DOS_TRANSFER ? count - done : MAX_DOS_TRANSFER);
        Regs r = call(uint16_t(function << 8), uint16_t(handle), part, 0,
                      static_cast<uint8_t*>(data) + done);
        if (r.carry)
            break;
        done += r.ax;
        if (r.ax < part)
            break;
    }
    return done;
}

// The buffer counts as empty afterwards even when DOS took only part of it, so a later flush does
// not write the same bytes twice. Reading streams have nothing to write and report success.
bool flush_writes(FileStream* s)
{
    if (!s->writing || s->count == 0)
        return true;
    uint32_t written = dos_transfer(0x40, s->handle, s->buffer, s->count);
    bool complete = written == s->count;
    s->count = 0;
    return complete;
}

} // namespace

// Makes no DOS calls: the slots become free and any unwritten bytes are dropped.
void reset_runtime_library()
{
    for (FileStream& s : streams)
        s = FileStream{};
}

namespace {

// Does not claim the slot; start_stream does that once DOS has given a handle, so a refused open
// leaves the table as it was.
FileStream* free_stream()
{
    for (FileStream& candidate : streams)
        if (!candidate.in_use)
            return &candidate;
    return nullptr;
}

void start_stream(FileStream* s, bool write, uint16_t handle)
{
    s->in_use = true;
    s->writing = write;
    s->handle = int16_t(handle);
    s->count = 0;
    s->position = 0;
}

} // namespace

FileStream* stream_open(const char* path, const char* mode)
{
    bool write = std::strcmp(mode, "wb") == 0 || std::strcmp(mode, "w") == 0;
    if (!write && std::strcmp(mode, "rb") != 0 && std::strcmp(mode, "r") != 0)
        return nullptr;
    // The slot is found before DOS is called, since mode "wb" would otherwise truncate an existing
    // file that no stream could then hold.
    FileStream* s = free_stream();
    if (s == nullptr)
        return nullptr;
    Regs r = write ? call(0x3C00, 0, 0, 0, const_cast<char*>(path))
                   : call(0x3D00, 0, 0, 0, const_cast<char*>(path));
    if (r.carry)
        return nullptr;
    start_stream(s, write, r.ax);
    return s;
}

FileStream* stream_open_temporary(char* path)
{
    FileStream* s = free_stream(); // taken first, so that no file is made that no stream holds
    if (s == nullptr)
        return nullptr;
    Regs r = call(0x5A00, 0, 0, 0, path);
    if (r.carry)
        return nullptr;
    start_stream(s, true, r.ax);
    return s;
}

int stream_close(FileStream* s)
{
    if (s == nullptr || !s->in_use)
        return -1;
    // The flush needs the handle still open. If it fails, the handle and the slot are released all
    // the same, and only the result tells the caller.
    bool flushed = flush_writes(s);
    Regs r = call(0x3E00, uint16_t(s->handle));
    s->in_use = false;
    return flushed && !r.carry ? 0 : -1;
}

int stream_flush(FileStream* s)
{
    if (s == nullptr || !s->in_use)
        return -1;
    return flush_writes(s) ? 0 : -1;
}

// Does not write the stream's own buffer: call stream_flush first, or those bytes are not part of
// what DOS commits.
int stream_commit(FileStream* s)
{
    if (s == nullptr || !s->in_use)
        return -1;
    return call(0x6800, uint16_t(s->handle)).carry ? -1 : 0;
}

void stream_discard(FileStream* s)
{
    if (s == nullptr || !s->in_use)
        return;
    s->in_use = false; // a close that ends the program leaves no stream to flush on the way out
    s->count = 0;
    call(0x3E00, uint16_t(s->handle));
}

// Empties the buffer first, then refills it or goes around it. With 100 bytes buffered and 700
// asked for, 100 are copied and the other 600 are read directly into the caller's memory. A short
// result means end of file or a DOS error.
uint32_t stream_read(FileStream* s, void* to, uint32_t count)
{
    if (s == nullptr || !s->in_use || s->writing)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(to);
    uint32_t done = 0;
    while (done < count) {
        if (s->count == 0) {
            if (count - done >= STREAM_BUFFER_SIZE) // a large read goes straight to DOS
                return done + dos_transfer(0x3F, s->handle, out + done, count - done);
            s->count = dos_transfer(0x3F, s->handle, s->buffer, STREAM_BUFFER_SIZE);
            s->position = 0;
            if (s->count == 0)
                break;
        }
        uint32_t part = count - done < s->count ? count - done : s->count;
        std::memcpy(out + done, s->buffer + s->position, part);
        s->position += part;
        s->count -= part;
        done += part;
    }
    return done;
}

// The result counts bytes accepted, not bytes on disk, so a full disk may show only at a later
// write, flush or close. With 500 bytes held, writing 20 more flushes the 500 and buffers the 20;
// a total of exactly 512 stays buffered.
uint32_t stream_write(FileStream* s, const void* from, uint32_t count)
{
    if (s == nullptr || !s->in_use || !s->writing)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(from);
    if (s->count + count > STREAM_BUFFER_SIZE) {
        if (!flush_writes(s))
            return 0;
        if (count >= STREAM_BUFFER_SIZE)
            return dos_transfer(0x40, s->handle, const_cast<uint8_t*>(in), count);
    }
    std::memcpy(s->buffer + s->count, in, count);
    s->count += count;
    return count;
}

int stream_seek(FileStream* s, int32_t offset, int origin)
{
    if (s == nullptr || !s->in_use || origin < SEEK_SET || origin > SEEK_END)
        return -1;
    if (!flush_writes(s))
        return -1;
    // DOS stands at the end of the read-ahead. After a refill of 512 bytes of which 100 were
    // taken, count is 412, so a seek of +10 becomes -402 and lands on 110.
    if (!s->writing && origin == SEEK_CUR)
        offset -= int32_t(s->count); // the bytes read ahead are not yet the program's
    s->count = 0;
    s->position = 0;
    uint32_t o = uint32_t(offset);
    // The origin goes into AL unchanged, and the offset is split over CX:DX: -402 is passed as
    // FFFFh and FE6Eh.
    Regs r = call(uint16_t(0x4200 | origin), uint16_t(s->handle), uint16_t(o >> 16), uint16_t(o));
    return r.carry ? -1 : 0;
}

int16_t stream_handle(FileStream* s)
{
    return s && s->in_use ? s->handle : -1;
}

int file_delete(const char* path)
{
    Regs r = call(0x4100, 0, 0, 0, const_cast<char*>(path));
    return r.carry ? -1 : 0;
}

int file_rename(const char* from, const char* to, bool replace)
{
    // Filled in by hand because call() takes one pointer and a rename needs two names.
    Regs r{};
    r.ax = replace ? 0x5601 : 0x5600;
    r.data = const_cast<char*>(from);
    r.es_di_data = const_cast<char*>(to);
    int21(r);
    return r.carry ? -1 : 0;
}

int file_attributes(const char* path)
{
    Regs r = call(0x4300, 0, 0, 0, const_cast<char*>(path));
    return r.carry ? -1 : r.cx;
}

int dos_findfirst(const char* spec, uint16_t attribute, DiskTransferArea* dta)
{
    call(0x1A00, 0, 0, 0, dta);
    Regs r = call(0x4E00, 0, attribute, 0, const_cast<char*>(spec));
    return r.carry ? r.ax : 0;
}

int dos_findnext(DiskTransferArea* dta)
{
    // The search state lives in the DTA, so pass the block that dos_findfirst filled. It is set
    // again here because another search may have changed the current DTA.
    call(0x1A00, 0, 0, 0, dta);
    Regs r = call(0x4F00);
    return r.carry ? r.ax : 0;
}

int console_getch()
{
    return low_byte(call(0x0800).ax);
}

bool console_kbhit()
{
    return low_byte(call(0x0B00).ax) != 0;
}

void console_print(const char* text)
{
    size_t length = std::strlen(text);
    dos_transfer(0x40, STDOUT_HANDLE, const_cast<char*>(text), uint32_t(length));
}

void console_print_line(const char* text)
{
    console_print(text);
    console_print("\n");
}

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int32_t days_since_1970(int year, int month, int day)
{
    // Years are counted from March, so that a leap day comes last; January and February belong to
    // the year before.
    year -= month <= 2;
    int era = (year >= 0 ? year : year - 399) / 400;
    int year_of_era = year - era * 400;
    int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 400 years have 146097 days, and 719468 is the day number of 1970-01-01. That date gives era
    // 4, year 369 and day 306, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

} // namespace

int32_t time_seconds()
{
    // Date, time, date again: a time read across midnight is read once more.
    Regs date = call(0x2A00);
    Regs time = call(0x2C00);
    Regs again = call(0x2A00);
    // Without this, a date read just before midnight paired with a time just after it would give a
    // result almost a day too early.
    if (again.dx != date.dx || again.cx != date.cx) {
        date = again;
        time = call(0x2C00);
    }
    int32_t days = days_since_1970(date.cx, high_byte(date.dx), low_byte(date.dx));
    return days * 86400 + high_byte(time.cx) * 3600 + low_byte(time.cx) * 60 + high_byte(time.dx);
}

void library_exit(int code)
{
    // Closing writes out the buffered bytes, so it must come before the DOS exit call. Failures
    // here are not reported.
    for (FileStream& s : streams)
        if (s.in_use)
            stream_close(&s);
    call(uint16_t(0x4C00 | (code & 0xFF)));
    end_program(code & 0xFF);
}
