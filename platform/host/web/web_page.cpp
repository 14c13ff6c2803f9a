// The web page as the window of the browser build: the emulated screen drawn into the page's
// canvas at its native resolution, the keys that lumo_page.js beside this file queued, the
// page's clock, and sleeps that hand the browser its turn (Asyncify unwinds the program's stack
// into the heap and winds it back when the page wakes it). The page's side is reached as
// Module.page of this instance.
//
// A shot of a key script is the canvas offered as a PNG download of the file's name.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_output.h"
#include "platform/host/front_end.h"
#include "platform/host/screenshot.h"

// The page's functions this side calls, each given the instance's Module.page.
EM_JS(void, page_open, (), { Module.page.open(); });
EM_JS(void, page_show, (const uint8_t* rgba, int width, int height),
      { Module.page.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(int, page_key, (), { return Module.page.key(); });
EM_JS(void, page_take_key, (), { Module.page.takeKey(); });
EM_JS(int, page_take_ctrl_c, (), { return Module.page.takeCtrlC() ? 1 : 0; });
EM_JS(int, page_closing, (), { return Module.page.closing ? 1 : 0; });
EM_JS(void, page_show_ended, (), { Module.page.showEnded(); });
EM_JS(void, page_shot, (const char* file), { Module.page.shot(UTF8ToString(file)); });
// Returns after ms, or at once when a key arrives or the page is being closed; meanwhile the
// browser runs. Listed in ASYNCIFY_IMPORTS.
EM_JS(void, page_sleep, (int ms),
      { Asyncify.handleSleep(function(wake_up) { Module.page.sleep(ms, wake_up); }); });

namespace {

struct PageState {
    bool open = false;
    bool shown_once = false;
    uint64_t shown_generation = 0;
    ScreenImage image;
    std::vector<uint8_t> rgba; // the image as the canvas takes it: R, G, B, A per pixel
};

PageState page;

void present()
{
    uint64_t generation = screen_generation();
    if (page.shown_once && generation == page.shown_generation)
        return;
    render_screen(page.image);
    if (page.image.width <= 0 || page.image.height <= 0)
        return;
    size_t count = page.image.pixels.size();
    page.rgba.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        uint32_t pixel = page.image.pixels[i];
        page.rgba[i * 4] = uint8_t(pixel >> 16);
        page.rgba[i * 4 + 1] = uint8_t(pixel >> 8);
        page.rgba[i * 4 + 2] = uint8_t(pixel);
        page.rgba[i * 4 + 3] = 0xFF;
    }
    page_show(page.rgba.data(), page.image.width, page.image.height);
    page.shown_generation = generation;
    page.shown_once = true;
}

// The page has no scale of its own: the canvas fills the largest 4:3 area of the page, whose
// full screen is the browser's.
bool page_can_be_had()
{
    return true;
}

bool open_page(const FrontEndOptions&, std::string&)
{
    page = PageState{};
    page.open = true;
    page_open();
    present();
    return true;
}

// The last screen stays on the canvas after the program ends.
void close_page()
{
    page.open = false;
}

void pump_page()
{
    present();
}

void wait_on_page(uint32_t ms)
{
    present();
    page_sleep(int(ms));
    present();
}

bool page_closed()
{
    return page_closing() != 0;
}

KeyState typed_page_key(uint8_t& key)
{
    int next = page_key();
    if (next < 0)
        return KEY_NONE;
    key = uint8_t(next);
    return KEY_READY;
}

void take_page_key()
{
    page_take_key();
}

bool take_page_ctrl_c()
{
    return page_take_ctrl_c() != 0;
}

uint64_t page_now_ms()
{
    return uint64_t(emscripten_get_now());
}

bool show_page_ended()
{
    present();
    page_show_ended();
    return true;
}

} // namespace

// The page is the browser build's window; its keys wait in lumo_page.js.
const FrontEnd WEB_PAGE_FRONT_END = {
    "window",      page_can_be_had,  open_page,       close_page,  pump_page,
    wait_on_page,  page_now_ms,      real_date_time,  page_closed, typed_page_key,
    take_page_key, take_page_ctrl_c, show_page_ended, LIVE_PACE,
};

bool write_screen_png(const std::string& file)
{
    present();
    page_shot(file.c_str());
    return true;
}
