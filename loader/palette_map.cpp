#include "loader/palette_map.h"

#include <cstdlib>
#include <cstring>

#include "base/picture_state.h"

constexpr int PALETTE_ENTRIES = 256;
constexpr int EGA_SLOTS = 16;
constexpr int EGA_COLOURS = 64; // every 6-bit rgbRGB value
constexpr int CUBE_STEPS = 6;   // levels per component of the 6 x 6 x 6 colour cube
constexpr int CUBE_STEP = 50;   // component distance between two cube levels
constexpr int CUBE_COLOURS = CUBE_STEPS * CUBE_STEPS * CUBE_STEPS;
constexpr int FAR_DISTANCE = 1000; // above any sum of three component differences

// The last mapping of a later image's table and what it was mapped onto. A file of many images
// under one table maps it once; every input is compared, so the record never needs clearing.
struct MappedTable {
    bool valid;
    bool onto_dac; // onto the palette; otherwise onto the 16 EGA slots
    uint16_t count, target_bytes;
    uint8_t source[3 * PALETTE_ENTRIES];
    uint8_t target[3 * PALETTE_ENTRIES];
    uint8_t map[PALETTE_ENTRIES];
};
static MappedTable last_mapped;

// Shown in the slots that the picture's own colours leave empty, in this order.
const uint8_t FILL_COLOURS[EGA_SLOTS] = {0x27, 0x00, 0x01, 0x02, 0x04, 0x03, 0x05, 0x06,
                                         0x07, 0x38, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// The distinct EGA colours of one colour table, in order of first appearance.
struct EgaCensus {
    uint8_t colour_of_entry[PALETTE_ENTRIES];
    uint8_t distinct[EGA_COLOURS];
    uint16_t uses[EGA_COLOURS]; // table entries having each distinct colour
    int distinct_count;
};

static uint16_t table_size(uint16_t count)
{
    return count > PALETTE_ENTRIES ? PALETTE_ENTRIES : count;
}

// An 8-bit component as its EGA bits: 0-63 off, 64-127 one-third, 128-191 two-thirds, 192-255
// both. low_bit is the one-third bit of the component, high_bit its two-thirds bit.
static uint8_t quantise_component(uint8_t value, uint8_t low_bit, uint8_t high_bit)
{
    uint8_t level = value >> 6;
    return uint8_t(((level & 1) ? low_bit : 0) | ((level & 2) ? high_bit : 0));
}

static uint8_t ega_colour_of(const uint8_t* rgb)
{
    return uint8_t(quantise_component(rgb[0], 0x20, 0x04) | quantise_component(rgb[1], 0x10, 0x02) |
                   quantise_component(rgb[2], 0x08, 0x01));
}

void ega_components(uint8_t colour, uint8_t* levels)
{
    levels[0] = uint8_t(2 * ((colour >> 2) & 1) + ((colour >> 5) & 1));
    levels[1] = uint8_t(2 * ((colour >> 1) & 1) + ((colour >> 4) & 1));
    levels[2] = uint8_t(2 * (colour & 1) + ((colour >> 3) & 1));
}

static int ega_distance(uint8_t a, uint8_t b)
{
    uint8_t la[3], lb[3];
    ega_components(a, la);
    ega_components(b, lb);
    int sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += (la[c] - lb[c]) * (la[c] - lb[c]);
    return sum;
}

static int rgb_distance(const uint8_t* a, const uint8_t* b)
{
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]);
}

uint16_t nearest_colors(uint16_t n, uint8_t* map, const uint8_t* source, const uint8_t* target)
{
    uint16_t targets = table_size(picture.color_count);
    n = table_size(n);
    for (int i = 0; i < n; ++i) {
        const uint8_t* colour = source + 3 * i;
        int best = 0;
        int best_distance = FAR_DISTANCE;
        for (int t = 0; t < targets; ++t) {
            int d = rgb_distance(colour, target + 3 * t);
            if (d < best_distance) {
                best = t;
                best_distance = d;
                if (d == 0)
                    break;
            }
        }
        map[i] = uint8_t(best);
    }
    return picture.color_count;
}

// Component v goes to the nearest cube level: v / 50, one up when the rest is above 25.
static uint8_t cube_level(uint8_t v)
{
    return uint8_t(v / CUBE_STEP + (v % CUBE_STEP > CUBE_STEP / 2 ? 1 : 0));
}

static void map_onto_cube(const uint8_t* table, uint16_t count)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t* rgb = table + 3 * i;
        picture.pixel_map[i] = uint8_t(CUBE_STEPS * CUBE_STEPS * cube_level(rgb[0]) +
                                       CUBE_STEPS * cube_level(rgb[1]) + cube_level(rgb[2]));
    }
}

static void fill_cube_palette()
{
    for (int i = 0; i < CUBE_COLOURS; ++i) {
        picture.palette[3 * i] = uint8_t(CUBE_STEP * (i / (CUBE_STEPS * CUBE_STEPS)));
        picture.palette[3 * i + 1] = uint8_t(CUBE_STEP * (i / CUBE_STEPS % CUBE_STEPS));
        picture.palette[3 * i + 2] = uint8_t(CUBE_STEP * (i % CUBE_STEPS));
    }
}

// The prompt colour: the entry among 1 to 15 that stands out most from the background entry 0.
static void choose_dac_text_color()
{
    int best_distance = 0;
    for (int i = 1; i < EGA_SLOTS; ++i) {
        int d = rgb_distance(picture.palette + 3 * i, picture.palette);
        if (d > best_distance) {
            best_distance = d;
            picture.text_color = uint16_t(i);
        }
    }
}

static bool same_mapping(bool onto_dac, const uint8_t* table, uint16_t count, const uint8_t* target,
                         uint16_t target_bytes)
{
    const MappedTable& m = last_mapped;
    return m.valid && m.onto_dac == onto_dac && m.count == count &&
           m.target_bytes == target_bytes && memcmp(m.source, table, 3 * count) == 0 &&
           memcmp(m.target, target, target_bytes) == 0;
}

static void remember_mapping(bool onto_dac, const uint8_t* table, uint16_t count,
                             const uint8_t* target, uint16_t target_bytes)
{
    MappedTable& m = last_mapped;
    m.valid = true;
    m.onto_dac = onto_dac;
    m.count = count;
    m.target_bytes = target_bytes;
    memcpy(m.source, table, 3 * count);
    memcpy(m.target, target, target_bytes);
    memcpy(m.map, picture.pixel_map, count);
}

// A later image's table onto the palette loaded for the first.
static void map_onto_palette(const uint8_t* table, uint16_t count)
{
    uint16_t target_bytes = uint16_t(3 * table_size(picture.color_count));
    if (same_mapping(true, table, count, picture.palette, target_bytes)) {
        memcpy(picture.pixel_map, last_mapped.map, count);
        return;
    }
    nearest_colors(count, picture.pixel_map, table, picture.palette);
    remember_mapping(true, table, count, picture.palette, target_bytes);
}

static uint16_t map_for_dac(const uint8_t* table, uint16_t count)
{
    bool cube = picture.palette_source == 2 && count == PALETTE_ENTRIES;
    if (picture.first_image) {
        // With a global table the palette already holds it; a first local table beside it is
        // not used and the image is drawn with the global colours.
        if (cube)
            fill_cube_palette();
        else if (picture.palette_source == 2)
            memmove(picture.palette, table, 3 * count);
        choose_dac_text_color();
        if (cube)
            map_onto_cube(table, count);
    } else if (picture.palette_source == 1 || count < PALETTE_ENTRIES) {
        map_onto_palette(table, count);
    } else {
        map_onto_cube(table, count);
    }
    return picture.color_count;
}

static void take_census(EgaCensus& census, uint16_t count)
{
    census.distinct_count = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t colour = census.colour_of_entry[i];
        int k = 0;
        while (k < census.distinct_count && census.distinct[k] != colour)
            ++k;
        if (k == census.distinct_count) { // at most 64 distinct values of six bits
            census.distinct[k] = colour;
            census.uses[k] = 0;
            ++census.distinct_count;
        }
        ++census.uses[k];
    }
}

// More distinct colours than slots: the most used ones first (the earlier on a tie), as long as
// a colour is used more than once; the fill colours take the slots left.
static void choose_frequent_slots(EgaCensus& census, uint8_t* slots)
{
    bool taken[EGA_COLOURS] = {};
    int chosen = 0;
    while (chosen < EGA_SLOTS) {
        int best = -1;
        for (int k = 0; k < census.distinct_count; ++k)
            if (!taken[k] && (best < 0 || census.uses[k] > census.uses[best]))
                best = k;
        if (best < 0 || census.uses[best] <= 1)
            break;
        taken[best] = true;
        slots[chosen++] = census.distinct[best];
    }
    for (int f = 0; f < EGA_SLOTS && chosen < EGA_SLOTS; ++f) {
        bool already = false;
        for (int s = 0; s < chosen; ++s)
            already = already || slots[s] == FILL_COLOURS[f];
        if (!already)
            slots[chosen++] = FILL_COLOURS[f];
    }
}

// Each entry goes to the nearest slot; an exact match is at distance 0, and the lower slot wins
// every tie, so a colour held by a slot maps to the lowest slot holding it.
static void map_onto_slots(const EgaCensus& census, uint16_t count, const uint8_t* slots)
{
    for (int i = 0; i < count; ++i) {
        int best = 0;
        int best_distance = ega_distance(census.colour_of_entry[i], slots[0]);
        for (int s = 1; s < EGA_SLOTS && best_distance > 0; ++s) {
            int d = ega_distance(census.colour_of_entry[i], slots[s]);
            if (d < best_distance) {
                best = s;
                best_distance = d;
            }
        }
        picture.pixel_map[i] = uint8_t(best);
    }
}

static void choose_ega_text_color(const uint8_t* slots)
{
    int best_distance = 0;
    for (int s = 1; s < EGA_SLOTS; ++s) {
        int d = ega_distance(slots[s], slots[0]);
        if (d > best_distance) {
            best_distance = d;
            picture.text_color = uint16_t(s);
        }
    }
}

static void take_entry_colours(EgaCensus& census, const uint8_t* table, uint16_t count)
{
    for (int i = 0; i < count; ++i)
        census.colour_of_entry[i] = ega_colour_of(table + 3 * i);
}

// A later image's table onto the slots the first image chose.
static void map_onto_chosen_slots(const uint8_t* table, uint16_t count, const uint8_t* slots)
{
    if (same_mapping(false, table, count, slots, EGA_SLOTS)) {
        memcpy(picture.pixel_map, last_mapped.map, count);
        return;
    }
    EgaCensus census;
    take_entry_colours(census, table, count);
    map_onto_slots(census, count, slots);
    remember_mapping(false, table, count, slots, EGA_SLOTS);
}

static uint16_t map_for_ega(const uint8_t* table, uint16_t count)
{
    constexpr uint8_t LEVEL_TO_COMPONENT = 0x55; // levels 0-3 as 0, 85, 170, 255
    uint8_t* slots = picture.saved_ega_palette;
    uint16_t kept = count;

    if (!picture.first_image) {
        map_onto_chosen_slots(table, count, slots);
    } else {
        EgaCensus census;
        take_entry_colours(census, table, count);
        if (count <= EGA_SLOTS) {
            memcpy(slots, census.colour_of_entry, count); // indices kept as they are
        } else {
            take_census(census, count);
            kept = uint16_t(census.distinct_count);
            if (census.distinct_count <= EGA_SLOTS)
                memcpy(slots, census.distinct, census.distinct_count);
            else
                choose_frequent_slots(census, slots);
            map_onto_slots(census, count, slots);
        }
    }

    memcpy(picture.ega_palette, slots, EGA_SLOTS);
    if (picture.dac_16) {
        for (int s = 0; s < EGA_SLOTS; ++s) {
            uint8_t levels[3];
            ega_components(slots[s], levels);
            for (int c = 0; c < 3; ++c)
                picture.palette[3 * s + c] = uint8_t(levels[c] * LEVEL_TO_COMPONENT);
        }
    }
    if (picture.first_image)
        choose_ega_text_color(slots);
    return kept;
}

uint16_t map_palette(const uint8_t* table, uint16_t count)
{
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        picture.pixel_map[i] = uint8_t(i);
    count = table_size(count);

    if (count == 2) { // two-colour pictures always show black and mid grey
        memset(picture.palette, 0, 3);
        memset(picture.palette + 3, 128, 3);
        picture.ega_palette[0] = picture.saved_ega_palette[0] = 0x00;
        picture.ega_palette[1] = picture.saved_ega_palette[1] = 0x07;
        picture.text_color = 7;
        return 2;
    }
    if (picture.dac_256)
        return map_for_dac(table, count);
    return map_for_ega(table, count);
}
