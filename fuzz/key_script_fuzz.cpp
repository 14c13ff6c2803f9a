// libFuzzer target over the key script: the input is a script. It is parsed as the start-up
// parses --keys; when it is well formed, its items are handed to the headless front end with
// every file action (screens, text dumps, the mode line) sent to one file of the target's own
// directory, whatever name the script gives, and the program reads keys from it through DOS
// (key available, read without echo) until the script runs out and the Ctrl-C path ends it. A
// script refused once must be refused again, and one accepted once accepted again.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/host/host.h"
#include "platform/host/key_script.h"
#include "platform/pc.h"

namespace {

constexpr int MAX_KEY_READS = 100000;

const char* dump_name(ScriptItemKind kind)
{
    switch (kind) {
    case ITEM_SHOT: return "dump.png";
    case ITEM_TEXT: return "dump.txt";
    case ITEM_ATTRS: return "dump.hex";
    default: return "dump.out";
    }
}

void read_keys()
{
    for (int i = 0; i < MAX_KEY_READS; i++) {
        Regs r{};
        r.ax = 0x0B00; // key available
        int21(r);
        r = Regs{};
        r.ax = 0x0800; // read a key without echo
        int21(r);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::enter_scratch_directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string script(reinterpret_cast<const char*>(data), size);
    std::deque<ScriptItem> items;
    std::string error;
    bool accepted = parse_script(script, items, &error);
    if (accepted != parse_key_script(script, &error))
        abort();
    if (!accepted) {
        if (!items.empty() || error.empty())
            abort();
        return 0;
    }
    for (ScriptItem& item : items) {
        if (item.kind == ITEM_WAIT && (item.ms > MAX_SCRIPT_WAIT_MS || item.ms % 10 != 0))
            abort();
        if (!item.file.empty()) // a script's file action never leaves the target's directory
            item.file = dump_name(item.kind);
    }
    if (!run_to_end([] { fuzz_support::boot(); }))
        return 0;
    host_set_script(items);
    if (run_to_end(read_keys))
        abort(); // the script always runs out, and then the Ctrl-C path ends the program
    return 0;
}
