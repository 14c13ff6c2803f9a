// Key scripts: characters stand for themselves, named keys and actions stand in braces.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

enum ScriptItemKind : uint8_t {
    ITEM_KEY,   // one byte of console input
    ITEM_WAIT,  // the items after it come due this long after the item before it
    ITEM_SHOT,  // the screen as PNG, when the program next asks for input
    ITEM_TEXT,  // the text buffer as 25 lines of 80 characters
    ITEM_ATTRS, // the text attributes as 25 lines of 80 hex bytes
    ITEM_MODE,  // the mode on the screen as one line, WIDTHxHEIGHTxCOLOURS or 80x25 text
};

struct ScriptItem {
    ScriptItemKind kind = ITEM_KEY;
    uint8_t key = 0;
    uint32_t ms = 0; // of a wait, a whole number of hundredths
    std::string file;
};

constexpr uint32_t MAX_SCRIPT_WAIT_MS = 86400 * 1000;

// Parses a script into items (an extended key becomes two: 0, then its scan code). Returns
// false with a one-line reason on a syntax error; items are then left empty.
bool parse_script(const std::string& script, std::deque<ScriptItem>& items, std::string* error);
