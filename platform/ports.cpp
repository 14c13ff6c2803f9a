// The I/O port bus: each port goes to its register group; the program's writes are logged
// while a test watches.
#include "platform/adapter.h"
#include "platform/pc.h"
#include "platform/port_log.h"

namespace {
bool logging = false;
std::vector<PortWrite> writes;
} // namespace

void clear_port_log()
{
    writes.clear();
    logging = true;
    update_pixel_path();
}

const std::vector<PortWrite>& port_log()
{
    return writes;
}

// Called by reset_adapter: a fresh machine records nothing until a test asks.
void stop_port_log()
{
    writes.clear();
    logging = false;
    update_pixel_path();
}

bool port_log_running()
{
    return logging;
}

void bus_out(uint16_t port, uint8_t value)
{
    switch (port) {
    case 0x3C0: attribute_write(value); break;
    case 0x3C2: misc_write_output(value); break;
    case 0x3C4: sequencer_write_index(value); break;
    case 0x3C5: sequencer_write_data(value); break;
    case 0x3C6: dac_write_pel_mask(value); break;
    case 0x3C7: dac_write_read_index(value); break;
    case 0x3C8: dac_write_write_index(value); break;
    case 0x3C9: dac_write_data(value); break;
    case 0x3CD: tseng_segment_written(value); break;
    case 0x3CE: graphics_write_index(value); break;
    case 0x3CF: graphics_write_data(value); break;
    case 0x3D4: crtc_write_index(value); break;
    case 0x3D5: crtc_write_data(value); break;
    default: break; // nothing answers on this port
    }
}

uint8_t bus_in(uint16_t port)
{
    switch (port) {
    case 0x3C0: return attribute_read_index();
    case 0x3C1: return attribute_read_data();
    case 0x3C2: return 0x00; // Input Status 0: no switch sense, no interrupt pending
    case 0x3C4: return adapter.seq.index;
    case 0x3C5: return sequencer_read_data();
    case 0x3C6: return adapter.dac.pel_mask;
    case 0x3C7: return dac_read_state();
    case 0x3C8: return adapter.dac.write_index;
    case 0x3C9: return dac_read_data();
    case 0x3CC: return misc_read_output();
    case 0x3CD: return tseng_segment_read();
    case 0x3CE: return adapter.gc.index;
    case 0x3CF: return graphics_read_data();
    case 0x3D4: return adapter.crtc.index;
    case 0x3D5: return crtc_read_data();
    case 0x3DA: return misc_read_input_status();
    default: return 0xFF; // an empty bus
    }
}

void port_out_bus(uint16_t port, uint8_t value)
{
    if (logging)
        writes.push_back(PortWrite{port, value});
    bus_out(port, value);
}

void port_out16(uint16_t port, uint16_t value)
{
    port_out(port, low_byte(value));
    port_out(uint16_t(port + 1), high_byte(value));
}

uint8_t port_in(uint16_t port)
{
    return bus_in(port);
}

uint16_t port_in16(uint16_t port)
{
    uint8_t low = bus_in(port);
    return make_word(bus_in(uint16_t(port + 1)), low);
}
