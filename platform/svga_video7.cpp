// Video7 extensions in the sequencer's index space. SR 06h written with EAh enables them and
// with AEh disables them. While enabled, the bank is put together from SR F9h bit 0 (bank bit
// 0), Miscellaneous Output bit 5 (bank bit 1) and SR F6h (bits 0-1: write bank bits 2-3,
// bits 2-3: read bank bits 2-3).
#include "platform/adapter.h"

namespace {
constexpr uint8_t ENABLE_REGISTER = 0x06;
constexpr uint8_t ENABLE_VALUE = 0xEA;
constexpr uint8_t DISABLE_VALUE = 0xAE;
constexpr uint8_t PAGE_SELECT = 0xF9;
constexpr uint8_t BANK_SELECT = 0xF6;
constexpr uint8_t MISC_PAGE_BIT = 0x20;

uint8_t& extended(uint8_t index)
{
    return adapter.video7.extended[index - VIDEO7_EXTENDED_FIRST];
}

void update_windows()
{
    if (!adapter.video7.enabled)
        return;
    uint8_t low = uint8_t((extended(PAGE_SELECT) & 0x01) |
                          ((adapter.misc.output & MISC_PAGE_BIT) ? 0x02 : 0x00));
    uint8_t bank_select = extended(BANK_SELECT);
    uint8_t write_bank = uint8_t(low | (bank_select & 0x03) << 2);
    uint8_t read_bank = uint8_t(low | (bank_select & 0x0C));
    adapter.windows.write_base = write_bank * BANK_SIZE;
    adapter.windows.read_base = read_bank * BANK_SIZE;
    update_pixel_path();
}
} // namespace

void video7_register_written(uint8_t index, uint8_t value)
{
    Video7Registers& v7 = adapter.video7;
    if (index == ENABLE_REGISTER) {
        if (value == ENABLE_VALUE)
            v7.enabled = true;
        else if (value == DISABLE_VALUE)
            v7.enabled = false;
        update_windows();
        return;
    }
    if (index < VIDEO7_EXTENDED_FIRST || !v7.enabled)
        return; // disabled: the extension registers do not take writes
    extended(index) = value;
    if (index == PAGE_SELECT || index == BANK_SELECT)
        update_windows();
}

// SR 06h reads 1 while the extensions are enabled, 0 otherwise; the extension registers read
// 0 while disabled.
bool video7_register_read(uint8_t index, uint8_t* value)
{
    if (index == ENABLE_REGISTER) {
        *value = adapter.video7.enabled ? 0x01 : 0x00;
        return true;
    }
    if (index < VIDEO7_EXTENDED_FIRST)
        return false;
    *value = adapter.video7.enabled ? extended(index) : 0x00;
    return true;
}

void video7_misc_written()
{
    update_windows();
}
