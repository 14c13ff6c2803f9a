// Every way of splitting a row into planes that this processor runs gives exactly the bytes of a
// plain bit-by-bit split, for rows of any length and pixels with bits above the four planes',
// and writes no byte past the row's.
#include "loader/row_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint8_t UNTOUCHED = 0xA5;

// Plane p's byte i holds bit p of pixel 8i + k in bit 7 - k.
void split_bit_by_bit(PlaneRows& planes, const uint8_t* line, uint32_t bytes)
{
    for (int p = 0; p < PLANE_COUNT; ++p)
        for (uint32_t i = 0; i < bytes; ++i) {
            uint8_t byte = 0;
            for (int k = 0; k < 8; ++k)
                byte = uint8_t(byte | ((line[8 * i + k] >> p) & 1) << (7 - k));
            planes[p][i] = byte;
        }
}

// Lengths that leave each wider split a different remainder for the narrower ones.
const uint32_t LENGTHS[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 31, 34, 80, 100, PLANE_ROW_BYTES};

TEST(PlaneSplit, EverySplitGivesThePlainBytes)
{
    std::mt19937 random(7);
    uint8_t line[8 * PLANE_ROW_BYTES];
    for (uint8_t& pixel : line)
        pixel = uint8_t(random());
    for (int s = SPLIT_BY_EIGHT; s <= widest_split(); ++s)
        for (uint32_t bytes : LENGTHS) {
            SCOPED_TRACE("split " + std::to_string(s) + ", " + std::to_string(bytes) + " bytes");
            PlaneRows expected, planes;
            memset(expected, UNTOUCHED, sizeof expected);
            memset(planes, UNTOUCHED, sizeof planes);
            split_bit_by_bit(expected, line, bytes);
            split_into_planes(planes, 0, line, bytes, PlaneSplit(s));
            for (int p = 0; p < PLANE_COUNT; ++p)
                EXPECT_EQ(std::vector<uint8_t>(planes[p], planes[p] + PLANE_ROW_BYTES),
                          std::vector<uint8_t>(expected[p], expected[p] + PLANE_ROW_BYTES))
                    << "plane " << p;
        }
}

} // namespace
