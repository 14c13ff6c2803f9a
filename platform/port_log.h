// The record of port writes that tests read. clear_port_log() empties it and turns recording
// on; reset_adapter() turns it off again, so a machine that no test watches pays nothing.
// Every byte the program writes is recorded in order (a port_out16 as two bytes, low byte to
// the port, high byte to port + 1); the video BIOS's own register writes are not recorded.
#pragma once
#include <cstdint>
#include <vector>

struct PortWrite {
    uint16_t port;
    uint8_t value;
};
inline bool operator==(const PortWrite& a, const PortWrite& b)
{
    return a.port == b.port && a.value == b.value;
}

void clear_port_log();
const std::vector<PortWrite>& port_log();
