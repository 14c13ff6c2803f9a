// The key script's syntax. "{" always opens a named key or an action; there is no escape, so
// a script cannot type "{" itself.
#include "platform/host/key_script.h"

#include <cstdlib>
#include <cstring>

namespace {

struct NamedKey {
    const char* name;
    uint8_t first; // 0 for an extended key
    uint8_t scan;  // its scan code
};

const NamedKey NAMED_KEYS[] = {
    {"Enter", 0x0D, 0},  {"Esc", 0x1B, 0},  {"Bksp", 0x08, 0}, {"Tab", 0x09, 0},
    {"Ctrl-C", 0x03, 0}, {"F1", 0, 0x3B},   {"F2", 0, 0x3C},   {"F3", 0, 0x3D},
    {"F4", 0, 0x3E},     {"F5", 0, 0x3F},   {"F6", 0, 0x40},   {"F7", 0, 0x41},
    {"F8", 0, 0x42},     {"F9", 0, 0x43},   {"F10", 0, 0x44},  {"Alt-F10", 0, 0x71},
    {"Up", 0, 0x48},     {"Down", 0, 0x50}, {"Left", 0, 0x4B}, {"Right", 0, 0x4D},
    {"PgUp", 0, 0x49},   {"PgDn", 0, 0x51},
};

bool add_key(const std::string& name, std::deque<ScriptItem>& items)
{
    // Names are compared exactly, case included, so {enter} is refused while {Enter} is found.
    for (const NamedKey& k : NAMED_KEYS) {
        if (name != k.name)
            continue;
        items.push_back(ScriptItem{ITEM_KEY, k.first, 0, ""});
        // The scan code has to follow its 0 directly, since the pair is one key: {F4} becomes 00h,
        // 3Eh.
        if (k.first == 0)
            items.push_back(ScriptItem{ITEM_KEY, k.scan, 0, ""});
        return true;
    }
    return false;
}

// Whole seconds, or seconds and one or two decimals: hundredths, as the DOS clock counts.
bool parse_seconds(const std::string& text, uint32_t& ms)
{
    const char* digits = "0123456789";
    size_t point = text.find('.');
    // Without a point, find gives npos and this takes the whole text.
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // The digit test keeps out signs and blanks, which strtoul would accept. Five digits give at
    // most 99,999,000 ms, so the sum below cannot wrap before it is compared with the limit.
    if (whole.empty() || whole.size() > 5 || whole.find_first_not_of(digits) != std::string::npos)
        return false;
    if (point != std::string::npos && (fraction.empty() || fraction.size() > 2 ||
                                       fraction.find_first_not_of(digits) != std::string::npos))
        return false;
    // Padding on the right makes the fraction hundredths: "5" becomes "50", so 0.5 gives 500 ms,
    // and no fraction counts as "00".
    fraction.resize(2, '0');
    ms = uint32_t(std::strtoul(whole.c_str(), nullptr, 10)) * 1000 +
         uint32_t(std::strtoul(fraction.c_str(), nullptr, 10)) * 10;
    return ms <= MAX_SCRIPT_WAIT_MS;
}

// One "{...}" body; false when it names nothing known.
bool add_braced(const std::string& body, std::deque<ScriptItem>& items, std::string& why)
{
    // Only the first colon divides the body; later ones stay in the file name.
    size_t colon = body.find(':');
    if (colon == std::string::npos) {
        // The reason is set before the outcome is known, here and below; parse_script passes it on
        // only after a false.
        why = "unknown key {" + body + "}";
        return add_key(body, items);
    }
    std::string action = body.substr(0, colon);
    std::string argument = body.substr(colon + 1);
    ScriptItem item;
    item.file = argument;
    if (action == "wait") {
        item.kind = ITEM_WAIT;
        item.file.clear();
        why = "bad wait in {" + body + "}: seconds 0 to 86400, to the hundredth (2, 0.25)";
        // The comma expression queues the item only once its time has parsed, and then yields
        // true.
        return parse_seconds(argument, item.ms) && (items.push_back(item), true);
    }
    if (action == "shot")
        item.kind = ITEM_SHOT;
    else if (action == "text")
        item.kind = ITEM_TEXT;
    else if (action == "attrs")
        item.kind = ITEM_ATTRS;
    else if (action == "mode")
        item.kind = ITEM_MODE;
    else {
        why = "unknown action {" + body + "}";
        return false;
    }
    why = "missing file name in {" + body + "}";
    if (argument.empty())
        return false;
    items.push_back(item);
    return true;
}

} // namespace

bool parse_script(const std::string& script, std::deque<ScriptItem>& items, std::string* error)
{
    items.clear();
    std::string why;
    for (size_t i = 0; i < script.size(); ++i) {
        char c = script[i];
        if (c == '}') {
            why = "unmatched } at position " + std::to_string(i + 1);
        } else if (c != '{') {
            // Bytes go in untranslated: a newline in the script is queued as 0Ah, not as the 0Dh
            // of {Enter}.
            items.push_back(ScriptItem{ITEM_KEY, uint8_t(c), 0, ""});
            continue;
        } else {
            size_t end = script.find('}', i + 1);
            size_t nested = script.find('{', i + 1);
            // A second { before the closing brace counts as unclosed too: "{F1{F2}" is reported at
            // position 1, counted from 1.
            if (end == std::string::npos || (nested != std::string::npos && nested < end))
                why = "unclosed { at position " + std::to_string(i + 1);
            else if (add_braced(script.substr(i + 1, end - i - 1), items, why)) {
                // The loop's own increment then steps past the closing brace.
                i = end;
                continue;
            }
        }
        // Only errors get here. Items queued before the bad spot are dropped, so that no half
        // script is played.
        items.clear();
        if (error)
            *error = why;
        return false;
    }
    return true;
}
