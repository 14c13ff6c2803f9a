#include "loader/animation.h"

#include <cstring>

#include "base/picture_state.h"
#include "base/run_state.h"
#include "base/text_services.h"
#include "base/time_of_day.h"
#include "display/screen_transfer.h"
#include "loader/gif_reader.h"
#include "platform/pc.h"
#include "platform/runtime_library.h"

Animation animation;

namespace {

constexpr uint16_t DISPLAY_SEGMENT = 0xA000;
constexpr uint16_t SHORTEST_DELAY = 2; // a delay under this counts as DEFAULT_DELAY,
constexpr uint16_t DEFAULT_DELAY = 10; // as browsers do
constexpr uint32_t PLANE_WINDOW = 0x10000;
constexpr int PLANES = 4;

uint32_t frame_delay(const GraphicControl& c)
{
    return c.delay < SHORTEST_DELAY ? DEFAULT_DELAY : c.delay;
}

bool may_play()
{
    return gif89_controls && !slides_active && !keep_screen;
}

void drop_under()
{
    if (animation.under_segment != 0)
        free_paragraphs(animation.under_segment);
    animation.under_segment = 0;
}

// The frame shown goes as its disposal says.
void dispose_of_frame()
{
    Animation& a = animation;
    if (a.shown.disposal == DISPOSE_CLEAR) {
        clear_image_area(a.descriptor, a.zoom_applied);
    } else if (a.shown.disposal == DISPOSE_RESTORE && a.under_segment != 0) {
        const ScreenArea& u = a.under;
        if (picture.mode_256) {
            copy_to_screen_256(a.under_segment, 0, u.x1, u.y1, u.x2, u.y2);
        } else {
            copy_to_screen_16(a.under_segment, 0, u.x1, u.y1, u.x2, u.y2);
            port_out16(0x3C4, 0x0F02); // Map Mask: all four planes again
        }
    }
    drop_under();
}

// Decodes the images up to the frame's end, from the one next_image has just found. False when
// the data is bad.
bool draw_frame()
{
    Animation& a = animation;
    a.shown = GraphicControl{};
    bool ended = false;
    do {
        if (decode_one_image(DISPLAY_SEGMENT, false, 0, 0, &a.zoom_applied, &ended) < 0)
            return false;
    } while (!frame_ends() && !ended && next_image());
    ++a.frames_in_pass;
    return true;
}

// Colour 0 over the logical screen, as over an image at 0,0 of the header's width and height.
void clear_logical_screen()
{
    uint8_t screen[sizeof picture.image_descriptor] = {};
    memcpy(screen + 4, picture.header + 6, 4);
    clear_image_area(screen, animation.zoom_applied);
}

// The loop count the file gives, or for ever, lets the animation begin again.
bool may_begin_again()
{
    const Animation& a = animation;
    if (a.frames_in_pass < 2)
        return false; // one frame is a still picture
    return !loop_count_given || loop_count == 0 || a.passes_done < loop_count;
}

// The frame shown is disposed of and the next drawn, from the first again after the last as the
// loop count allows. False when there is none to draw: the last frame then stays as it is.
bool draw_next_frame()
{
    Animation& a = animation;
    bool opened = reopen_gif_at(a.next_block);
    bool more = opened && next_image() != 0;
    bool again = opened && !more && !input_read_failed && may_begin_again() &&
                 reopen_gif_at(a.first_block) && next_image() != 0;
    bool drawn = false;
    if (more || again) {
        dispose_of_frame();
        if (again) {
            ++a.passes_done;
            a.frames_in_pass = 0;
            clear_logical_screen();
        }
        drawn = draw_frame();
        if (drawn)
            a.next_block = input_offset();
    }
    close_gif();
    return drawn;
}

void stop_playing()
{
    animation.playing = false;
    animation.held_frame = animation.frames_in_pass;
}

} // namespace

bool frame_ends()
{
    if (!graphic_control.given)
        return false;
    animation.shown = graphic_control;
    memcpy(animation.descriptor, picture.image_descriptor, sizeof animation.descriptor);
    graphic_control = GraphicControl{};
    return true;
}

void start_animation(bool to_memory, uint16_t zoom_applied, uint32_t first_block)
{
    Animation& a = animation;
    a.playing = false;
    if (to_memory || !may_play()) {
        drop_under();
        return;
    }
    a.first_block = first_block;
    a.next_block = input_offset();
    a.zoom_applied = zoom_applied;
    a.frames_in_pass = 1;
    a.passes_done = 0;
    if (a.held_frame == 0) {
        a.playing = true;
        a.frame_start = time_of_day();
        return;
    }
    // Counted, so that a file changed since would not draw for ever.
    for (uint16_t frame = 1; frame < a.held_frame && draw_next_frame(); ++frame) {
    }
    drop_under();
}

void keep_under_image(const ScreenArea& area)
{
    drop_under();
    if (!may_play() || !area.drawn)
        return;
    const PictureState& p = picture;
    uint32_t rows = uint32_t(area.y2 - area.y1 + 1);
    uint32_t bytes;
    if (p.mode_256) {
        bytes = uint32_t(area.x2 - area.x1 + 1) * rows;
    } else {
        // The copy reaches the planes through A000h alone.
        if (uint32_t(area.y2) * p.bytes_per_line + area.x2 / 8 >= PLANE_WINDOW)
            return;
        bytes = uint32_t(area.x2 / 8 - area.x1 / 8 + 1) * rows * PLANES;
    }
    uint32_t paragraphs = bytes / 16 + 1;
    if (paragraphs > 0xFFFF)
        return;
    uint16_t segment = alloc_paragraphs(uint16_t(paragraphs));
    if (segment == 0)
        return;
    if (p.mode_256)
        copy_from_screen_256(segment, 0, area.x1, area.y1, area.x2, area.y2);
    else
        copy_from_screen_16(segment, 0, area.x1, area.y1, area.x2, area.y2);
    animation.under_segment = segment;
    animation.under = area;
}

void play_animation()
{
    Animation& a = animation;
    while (a.playing) {
        if (console_kbhit()) {
            stop_playing();
            break;
        }
        uint32_t delay = frame_delay(a.shown);
        if (hundredths_since(a.frame_start) < delay)
            continue;
        // Frames keep their times from when each was due, unless drawing fell a frame behind.
        uint32_t due = (a.frame_start + delay) % HUNDREDTHS_PER_DAY;
        if (!draw_next_frame()) {
            stop_playing();
            break;
        }
        a.frame_start = hundredths_since(due) > frame_delay(a.shown) ? time_of_day() : due;
    }
    drop_under();
}

void forget_animation()
{
    drop_under();
    animation = Animation{};
}
