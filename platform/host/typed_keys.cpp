// The type-ahead of the window and the terminal; only one of them is open at a time.
#include "platform/host/typed_keys.h"

namespace {

constexpr size_t KEY_QUEUE_SIZE = 64; // the BIOS buffer holds 15; a host can type faster

std::deque<uint8_t> typed_keys;

} // namespace

void queue_typed_key(uint8_t key)
{
    if (typed_keys.size() < KEY_QUEUE_SIZE)
        typed_keys.push_back(key);
}

void queue_typed_extended(uint8_t scan)
{
    if (typed_keys.size() + 2 <= KEY_QUEUE_SIZE) {
        typed_keys.push_back(0);
        typed_keys.push_back(scan);
    }
}

KeyState typed_key(uint8_t& key)
{
    if (typed_keys.empty())
        return KEY_NONE;
    key = typed_keys.front();
    return KEY_READY;
}

void take_typed_key()
{
    if (!typed_keys.empty())
        typed_keys.pop_front();
}

bool take_typed_ctrl_c()
{
    return take_typed_ctrl_c(typed_keys);
}

void drop_typed_keys()
{
    typed_keys.clear();
}
