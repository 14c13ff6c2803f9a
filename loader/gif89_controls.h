// GIF89a's control blocks, read for a GIF89a file under "/9": the graphic control extension
// that comes before an image, and the application block that says how often an animation runs.
#pragma once
#include <cstdint>

// Disposal methods: what becomes of an image's rectangle before the next image is drawn.
constexpr uint8_t DISPOSE_LEAVE = 1;   // 0 and 1: the image stays
constexpr uint8_t DISPOSE_CLEAR = 2;   // its rectangle goes back to colour 0
constexpr uint8_t DISPOSE_RESTORE = 3; // what was under it comes back

struct GraphicControl {
    bool given = false; // a graphic control extension came before the image
    bool transparent = false;
    uint8_t transparent_index = 0;
    uint8_t disposal = 0;
    uint16_t delay = 0; // hundredths of a second
};

extern bool gif89_controls;            // the open file is GIF89a and "/9" was given
extern GraphicControl graphic_control; // the control for the image that comes next
extern bool loop_count_given;          // a NETSCAPE2.0 block named a loop count
extern uint16_t loop_count;            // times the animation starts again; 0: for ever

// The image that comes next has a transparent index.
inline bool image_keyed()
{
    return graphic_control.given && graphic_control.transparent;
}

// The extension with `label`, its introducer and label taken: a control block is kept, every
// other kind dropped.
void read_extension(uint8_t label);
