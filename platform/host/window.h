// The SDL2 window: the emulated screen at 4:3 in a resizable window, and the keyboard as DOS
// key codes. Used by host.cpp only.
#pragma once
#include <cstdint>
#include <string>

// A window of scale x 640 x 480, cut to what fits the usable desktop; with scale 0 the smallest
// whole multiple that holds every mode, or the one that suits the display's density where that
// is larger, and the largest 4:3 area of the desktop where neither fits; full screen when asked. False with a reason when no display
// answers or SDL finds only a video driver that shows nothing.
bool open_window(int scale, bool fullscreen, std::string& why);
void close_window();
bool window_open();

// Handles pending events (keys into the window's key queue, resizes, close) and shows the
// screen when it changed since the last time it was shown.
void window_pump();

// Sleeps in the event wait for at most ms, then pumps.
void window_wait(uint32_t ms);

bool window_closed();          // the user closed the window
bool window_key(uint8_t& key); // the first key typed at the window, not taken
void window_take_key();
bool window_take_ctrl_c(); // a Ctrl-C typed ahead, taken with the keys before it
uint64_t window_now_ms();  // real milliseconds

// The program has ended: the title says so and that a key closes the window; keys typed before
// are dropped.
void window_show_ended();
