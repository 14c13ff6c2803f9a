// The keys typed at the window or the terminal and not yet taken, as DOS key codes: one byte,
// or 0 and a scan code for an extended key. One queue serves whichever of them is open; filled
// by window.cpp and terminal.cpp, read through their front-end records (front_end.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/host/front_end.h"

constexpr uint8_t CTRL_C_KEY = 0x03;

// DOS looks for a Ctrl-C among the keys typed ahead: when one waits, it and the keys typed
// before it are taken, as DOS empties the type-ahead on a break. A scan code is never taken for
// a Ctrl-C.
inline bool take_typed_ctrl_c(std::deque<uint8_t>& keys)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == 0) {
            ++i; // the scan code of an extended key
        } else if (keys[i] == CTRL_C_KEY) {
            keys.erase(keys.begin(), keys.begin() + long(i) + 1);
            return true;
        }
    }
    return false;
}

// A key, or an extended key's 0 and scan code, joins the queue when there is room for all of it.
void queue_typed_key(uint8_t key);
void queue_typed_extended(uint8_t scan);

KeyState typed_key(uint8_t& key); // KEY_READY and the first key typed, not taken; or KEY_NONE
void take_typed_key();
bool take_typed_ctrl_c(); // take_typed_ctrl_c on the queue
void drop_typed_keys();   // keys typed and not yet taken are forgotten
