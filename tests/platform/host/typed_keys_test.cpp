#include "platform/host/typed_keys.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

struct TypeAheadCase {
    const char* name;
    std::deque<uint8_t> typed;
    bool taken;
    std::deque<uint8_t> left;
};

// A Ctrl-C anywhere among the keys typed ahead is found; it goes with the keys before it, and
// the scan code of an extended key (3 for Ctrl-2) is no Ctrl-C.
const TypeAheadCase CASES[] = {
    {"none typed", {}, false, {}},
    {"alone", {0x03}, true, {}},
    {"behind other keys", {'a', 0x0D, 0x03, 'b'}, true, {'b'}},
    {"behind an extended key", {0x00, 0x3B, 0x03}, true, {}},
    {"a scan code of 3", {0x00, 0x03, 'x'}, false, {0x00, 0x03, 'x'}},
    {"the first of two", {0x03, 'y', 0x03}, true, {'y', 0x03}},
};

class TypeAhead : public testing::TestWithParam<TypeAheadCase> {};

TEST_P(TypeAhead, TakesTheFirstCtrlCWithTheKeysBeforeIt)
{
    std::deque<uint8_t> keys = GetParam().typed;
    EXPECT_EQ(take_typed_ctrl_c(keys), GetParam().taken);
    EXPECT_EQ(keys, GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Keys, TypeAhead, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<TypeAheadCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

} // namespace
