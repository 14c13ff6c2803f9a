// A GIF89a animation under "/9": its frames shown in turn while the view waits for a key. A
// frame is the images up to one that a graphic control extension comes before; that image's
// delay and disposal are the frame's.
#pragma once
#include <cstdint>

#include "loader/gif89_controls.h"

// A rectangle of display memory in screen pixels and scan lines; nothing when !drawn.
struct ScreenArea {
    uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool drawn = false;
};

struct Animation {
    bool playing = false;
    uint32_t first_block = 0; // file offset of the blocks after the global colour table
    uint32_t next_block = 0;  // where the blocks after the frame shown begin
    uint16_t zoom_applied = 0;
    uint16_t frames_in_pass = 0; // frames drawn since the animation last began
    uint16_t passes_done = 0;    // times it has started again
    uint16_t held_frame = 0;     // 0, or the frame a key or the end stopped it on
    GraphicControl shown;        // the control of the frame shown
    uint8_t descriptor[9] = {};  // its last image's descriptor
    uint32_t frame_start = 0;    // hundredths since midnight when the frame was due
    uint16_t under_segment = 0;  // DOS memory holding what the last image covered, or 0
    ScreenArea under;
};

extern Animation animation;

// The image just decoded ends a frame: its control is taken for the frame, and the next
// image starts with none.
bool frame_ends();
// The first frame is on the screen and decoding stopped after it. Where the view will wait
// for a key, the animation is set to play, or, when a key stopped it before, the frames up to
// that one are drawn again at once.
void start_animation(bool to_memory, uint16_t zoom_applied, uint32_t first_block);
// What the image about to be drawn covers is copied to DOS memory, to be put back when its
// frame is disposed of. Where that memory cannot be had, the image stays as it is drawn.
void keep_under_image(const ScreenArea& area);
// Plays the animation, if one is set, until a key waits or it ends: the view calls it before
// it reads its first key. The frame shown stays, and a new show of the picture draws it again.
void play_animation();
// The picture is left: nothing of its animation is kept.
void forget_animation();
