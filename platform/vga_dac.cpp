// The colour DAC: 256 entries of three 6-bit components. 3C8h sets the entry to write, 3C7h
// the entry to read; 3C9h moves red, green and blue in turn and then steps to the next entry.
#include "platform/adapter.h"

void dac_write_pel_mask(uint8_t value)
{
    adapter.dac.pel_mask = value;
    ++adapter.generation;
}

void dac_write_read_index(uint8_t value)
{
    adapter.dac.read_index = value;
    adapter.dac.read_component = 0;
    adapter.dac.reading = true;
}

void dac_write_write_index(uint8_t value)
{
    adapter.dac.write_index = value;
    adapter.dac.write_component = 0;
    adapter.dac.reading = false;
}

void dac_write_data(uint8_t value)
{
    Dac& dac = adapter.dac;
    dac.rgb[dac.write_index][dac.write_component] = value & 0x3F;
    if (++dac.write_component == 3) {
        dac.write_component = 0;
        ++dac.write_index; // 8 bits: entry 255 is followed by entry 0
    }
    ++adapter.generation;
}

uint8_t dac_read_data()
{
    Dac& dac = adapter.dac;
    uint8_t value = dac.rgb[dac.read_index][dac.read_component];
    if (++dac.read_component == 3) {
        dac.read_component = 0;
        ++dac.read_index;
    }
    return value;
}

// 3C7h read: 00h after a write index was set, 03h after a read index.
uint8_t dac_read_state()
{
    return adapter.dac.reading ? 0x03 : 0x00;
}
