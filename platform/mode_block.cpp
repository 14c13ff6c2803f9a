/*
 * Picks the chip set by comparing a fixed-size name field, zero-terminated or full, with known
 * names.
 */
#include "platform/mode_block.h"

#include <cstring>

int bounded_length(const char* text, int size)
{
    int length = 0;
    while (length < size && text[length] != 0)
        length++;
    return length;
}

static bool name_is(const char* field, int size, const char* name)
{
    int length = bounded_length(field, size);
    // Comparing lengths first keeps memcmp inside both texts and rejects "VIDEO70", 7 characters
    // against 6.
    return length == int(std::strlen(name)) && std::memcmp(field, name, length) == 0;
}

ChipSet chip_set_from_name(const char* chip_name, int size)
{
    if (name_is(chip_name, size, "PARADISE"))
        return CHIP_PARADISE;
    if (name_is(chip_name, size, "VIDEO7"))
        return CHIP_VIDEO7;
    return CHIP_TSENG;
}
