// The SDL2 window in the program's own thread. The screen is shown only when the program asks
// for input or looks at the clock, so a half-drawn picture is never on view.
//
// SDL is loaded with dlopen when the first window is opened, so that headless and terminal runs
// neither map nor relocate it and the libraries it pulls in. Its header gives only the types of
// the functions taken from it; a missing library is a window that cannot be opened.
#include "platform/host/front_end.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>

#include "platform/display_output.h"
#include "platform/host/typed_keys.h"

namespace {

const char* const SDL_LIBRARY = "libSDL2-2.0.so.0";

// The SDL functions the window calls, taken from the library by name.
struct SdlLibrary {
    void* handle = nullptr; // stays loaded for the rest of the run; a later window uses it again
    decltype(&::SDL_SetHint) SDL_SetHint = nullptr;
    decltype(&::SDL_InitSubSystem) SDL_InitSubSystem = nullptr;
    decltype(&::SDL_QuitSubSystem) SDL_QuitSubSystem = nullptr;
    decltype(&::SDL_GetError) SDL_GetError = nullptr;
    decltype(&::SDL_CreateWindow) SDL_CreateWindow = nullptr;
    decltype(&::SDL_DestroyWindow) SDL_DestroyWindow = nullptr;
    decltype(&::SDL_CreateRenderer) SDL_CreateRenderer = nullptr;
    decltype(&::SDL_DestroyRenderer) SDL_DestroyRenderer = nullptr;
    decltype(&::SDL_GetRendererOutputSize) SDL_GetRendererOutputSize = nullptr;
    decltype(&::SDL_CreateTexture) SDL_CreateTexture = nullptr;
    decltype(&::SDL_DestroyTexture) SDL_DestroyTexture = nullptr;
    decltype(&::SDL_UpdateTexture) SDL_UpdateTexture = nullptr;
    decltype(&::SDL_SetRenderDrawColor) SDL_SetRenderDrawColor = nullptr;
    decltype(&::SDL_RenderClear) SDL_RenderClear = nullptr;
    decltype(&::SDL_RenderCopy) SDL_RenderCopy = nullptr;
    decltype(&::SDL_RenderPresent) SDL_RenderPresent = nullptr;
    decltype(&::SDL_StartTextInput) SDL_StartTextInput = nullptr;
    decltype(&::SDL_PollEvent) SDL_PollEvent = nullptr;
    decltype(&::SDL_WaitEventTimeout) SDL_WaitEventTimeout = nullptr;
    decltype(&::SDL_GetTicks64) SDL_GetTicks64 = nullptr;
    decltype(&::SDL_GetCurrentVideoDriver) SDL_GetCurrentVideoDriver = nullptr;
    decltype(&::SDL_GetDisplayUsableBounds) SDL_GetDisplayUsableBounds = nullptr;
    decltype(&::SDL_GetDisplayDPI) SDL_GetDisplayDPI = nullptr;
    decltype(&::SDL_SetWindowTitle) SDL_SetWindowTitle = nullptr;
    decltype(&::SDL_SetWindowFullscreen) SDL_SetWindowFullscreen = nullptr;
    decltype(&::SDL_GetWindowFlags) SDL_GetWindowFlags = nullptr;
    decltype(&::SDL_EventState) SDL_EventState = nullptr;
};

SdlLibrary sdl;

// Points function at the library's symbol of that name; false when the library lacks it.
template <typename Function>
bool take(void* handle, const char* name, Function& function, std::string& why)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr)
        why = std::string(SDL_LIBRARY) + " lacks " + name;
    return function != nullptr;
}

// Loads SDL and takes every function the window calls; false with the reason when the library
// or one of them is missing.
bool load_sdl(std::string& why)
{
    if (sdl.handle)
        return true;
    void* handle = dlopen(SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        why = error ? error : SDL_LIBRARY;
        return false;
    }
    SdlLibrary loaded;
    loaded.handle = handle;
    bool complete =
        take(handle, "SDL_SetHint", loaded.SDL_SetHint, why) &&
        take(handle, "SDL_InitSubSystem", loaded.SDL_InitSubSystem, why) &&
        take(handle, "SDL_QuitSubSystem", loaded.SDL_QuitSubSystem, why) &&
        take(handle, "SDL_GetError", loaded.SDL_GetError, why) &&
        take(handle, "SDL_CreateWindow", loaded.SDL_CreateWindow, why) &&
        take(handle, "SDL_DestroyWindow", loaded.SDL_DestroyWindow, why) &&
        take(handle, "SDL_CreateRenderer", loaded.SDL_CreateRenderer, why) &&
        take(handle, "SDL_DestroyRenderer", loaded.SDL_DestroyRenderer, why) &&
        take(handle, "SDL_GetRendererOutputSize", loaded.SDL_GetRendererOutputSize, why) &&
        take(handle, "SDL_CreateTexture", loaded.SDL_CreateTexture, why) &&
        take(handle, "SDL_DestroyTexture", loaded.SDL_DestroyTexture, why) &&
        take(handle, "SDL_UpdateTexture", loaded.SDL_UpdateTexture, why) &&
        take(handle, "SDL_SetRenderDrawColor", loaded.SDL_SetRenderDrawColor, why) &&
        take(handle, "SDL_RenderClear", loaded.SDL_RenderClear, why) &&
        take(handle, "SDL_RenderCopy", loaded.SDL_RenderCopy, why) &&
        take(handle, "SDL_RenderPresent", loaded.SDL_RenderPresent, why) &&
        take(handle, "SDL_StartTextInput", loaded.SDL_StartTextInput, why) &&
        take(handle, "SDL_PollEvent", loaded.SDL_PollEvent, why) &&
        take(handle, "SDL_WaitEventTimeout", loaded.SDL_WaitEventTimeout, why) &&
        take(handle, "SDL_GetTicks64", loaded.SDL_GetTicks64, why) &&
        take(handle, "SDL_GetCurrentVideoDriver", loaded.SDL_GetCurrentVideoDriver, why) &&
        take(handle, "SDL_GetDisplayUsableBounds", loaded.SDL_GetDisplayUsableBounds, why) &&
        take(handle, "SDL_GetDisplayDPI", loaded.SDL_GetDisplayDPI, why) &&
        take(handle, "SDL_SetWindowTitle", loaded.SDL_SetWindowTitle, why) &&
        take(handle, "SDL_SetWindowFullscreen", loaded.SDL_SetWindowFullscreen, why) &&
        take(handle, "SDL_GetWindowFlags", loaded.SDL_GetWindowFlags, why) &&
        take(handle, "SDL_EventState", loaded.SDL_EventState, why);
    if (!complete) {
        dlclose(handle);
        return false;
    }
    sdl = loaded;
    return true;
}

constexpr int BASE_WIDTH = 640; // the 4:3 area at scale 1
constexpr int BASE_HEIGHT = 480;
constexpr int MAX_SCALE = 8;
constexpr float USUAL_DPI = 96; // the density at which scale 1 looks as on an ordinary display
const char ENDED_TITLE[] = " - ended, press a key to close";
constexpr size_t X_KEYCODES = 256;

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0;
    int texture_height = 0;
    uint64_t shown_generation = 0;
    bool shown_once = false;
    bool needs_redraw = false;
    bool closed = false;
    bool ended = false; // the program has ended; the window stays until a key
    std::string title;
    // X keys that were down when the window took the focus, until each is let go: their
    // presses (the key repeat of the Enter that started lumo) come from before and never count.
    std::bitset<X_KEYCODES> held_before_focus;
    bool stale_press = false; // the key event SDL is about to report is such a press
    ScreenImage image;
};

WindowState win;

void toggle_fullscreen()
{
    bool full = (sdl.SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN) != 0;
    sdl.SDL_SetWindowFullscreen(win.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    win.needs_redraw = true;
}

// Keys that do not arrive as text input. F1-F10 are scan codes 3Bh-44h; Alt-F10 is 71h.
void key_down(const SDL_KeyboardEvent& e)
{
    SDL_Keycode k = e.keysym.sym;
    bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    bool ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
    // Alt-Enter and F11 belong to the window, as in other emulators of the PC: they toggle
    // full screen and never reach the program.
    if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER)))
        return toggle_fullscreen();
    if (ctrl && k == SDLK_c)
        return queue_typed_key(CTRL_C_KEY);
    if (k >= SDLK_F1 && k <= SDLK_F10) {
        if (alt && k == SDLK_F10)
            return queue_typed_extended(0x71);
        return queue_typed_extended(uint8_t(0x3B + (k - SDLK_F1)));
    }
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: queue_typed_key(0x0D); break;
    case SDLK_ESCAPE: queue_typed_key(0x1B); break;
    case SDLK_BACKSPACE: queue_typed_key(0x08); break;
    case SDLK_TAB: queue_typed_key(0x09); break;
    case SDLK_UP: queue_typed_extended(0x48); break;
    case SDLK_DOWN: queue_typed_extended(0x50); break;
    case SDLK_LEFT: queue_typed_extended(0x4B); break;
    case SDLK_RIGHT: queue_typed_extended(0x4D); break;
    case SDLK_PAGEUP: queue_typed_extended(0x49); break;
    case SDLK_PAGEDOWN: queue_typed_extended(0x51); break;
    default: break;
    }
}

void text_input(const char* text)
{
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x80)
            queue_typed_key(uint8_t(*p));
}

// SDL reports each X event first as it came, then as its own key and text events. X tells at
// every focus which keys are down already (KeymapNotify); SDL treats the first press of such a
// key that reaches the window as new, so the keys are followed here by their X key codes.
void x_event(const SDL_SysWMmsg& message)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message.subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = message.msg.x11.event;
    win.stale_press = false;
    if (x.type == KeymapNotify) {
        win.held_before_focus.reset();
        for (size_t code = 0; code < X_KEYCODES; ++code)
            if (x.xkeymap.key_vector[code / 8] & (1 << (code % 8)))
                win.held_before_focus.set(code);
    } else if (x.type == KeyPress && x.xkey.keycode < X_KEYCODES) {
        win.stale_press = win.held_before_focus.test(x.xkey.keycode);
    } else if (x.type == KeyRelease && x.xkey.keycode < X_KEYCODES) {
        win.held_before_focus.reset(x.xkey.keycode);
    }
#else
    (void)message;
#endif
}

void handle(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: win.closed = true; break;
    case SDL_SYSWMEVENT:
        if (e.syswm.msg)
            x_event(*e.syswm.msg);
        break;
    case SDL_KEYDOWN:
        if (!win.stale_press)
            key_down(e.key);
        break;
    case SDL_TEXTINPUT:
        if (!win.stale_press)
            text_input(e.text.text);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            win.closed = true;
        else
            win.needs_redraw = true;
        break;
    default: break;
    }
}

// The largest 4:3 area in the window, the largest whole multiple of 640 x 480 that fits where
// that holds the mode on the screen, so that its pixels stay even.
SDL_Rect screen_area()
{
    int w = 0, h = 0;
    sdl.SDL_GetRendererOutputSize(win.renderer, &w, &h);
    int area_w = std::min(w, h * 4 / 3);
    int area_h = area_w * 3 / 4;
    int whole = std::min(w / BASE_WIDTH, h / BASE_HEIGHT);
    if (whole >= 1 && whole * BASE_WIDTH >= win.image.width &&
        whole * BASE_HEIGHT >= win.image.height) {
        area_w = whole * BASE_WIDTH;
        area_h = whole * BASE_HEIGHT;
    }
    return SDL_Rect{(w - area_w) / 2, (h - area_h) / 2, area_w, area_h};
}

// The title names the mode on the screen, and says so once the program has ended.
void show_title()
{
    std::string title = "lumo - " + screen_mode_name();
    if (win.ended)
        title += ENDED_TITLE;
    if (title != win.title) {
        sdl.SDL_SetWindowTitle(win.window, title.c_str());
        win.title = title;
    }
}

void present()
{
    show_title();
    uint64_t generation = screen_generation();
    if (win.shown_once && generation == win.shown_generation && !win.needs_redraw)
        return;
    if (!win.shown_once || generation != win.shown_generation) {
        render_screen(win.image);
        if (win.image.width <= 0 || win.image.height <= 0)
            return;
        if (win.texture == nullptr || win.texture_width != win.image.width ||
            win.texture_height != win.image.height) {
            if (win.texture)
                sdl.SDL_DestroyTexture(win.texture);
            win.texture = sdl.SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_RGB888,
                                                SDL_TEXTUREACCESS_STREAMING, win.image.width,
                                                win.image.height);
            win.texture_width = win.image.width;
            win.texture_height = win.image.height;
        }
        if (win.texture)
            sdl.SDL_UpdateTexture(win.texture, nullptr, win.image.pixels.data(),
                                  win.image.width * int(sizeof(uint32_t)));
    }
    win.shown_generation = generation;
    win.shown_once = true;
    win.needs_redraw = false;
    sdl.SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    sdl.SDL_RenderClear(win.renderer);
    SDL_Rect area = screen_area();
    if (win.texture)
        sdl.SDL_RenderCopy(win.renderer, win.texture, nullptr, &area);
    sdl.SDL_RenderPresent(win.renderer);
}

// SDL falls back to its offscreen or dummy driver when no display answers (a stale DISPLAY):
// a window there is seen by no one and gets no keys, so it counts as no window at all.
bool driver_reaches_a_screen(std::string& why)
{
    const char* driver = sdl.SDL_GetCurrentVideoDriver();
    std::string name = driver ? driver : "";
    if (!name.empty() && name != "offscreen" && name != "dummy" && name != "evdev")
        return true;
    why = "SDL found only its " + (name.empty() ? std::string("no") : name) + " video driver";
    return false;
}

// X11 does not scale windows for dense displays (elsewhere SDL's high-DPI drawable does): there
// the scale is the whole multiple nearest the display's density over the usual, so that the
// screen is as large as on an ordinary display and its pixels stay crisp.
int density_scale()
{
    float diagonal = 0, across = 0, down = 0;
    const char* driver = sdl.SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string(driver) != "x11" ||
        sdl.SDL_GetDisplayDPI(0, &diagonal, &across, &down) != 0 || !(diagonal > 0))
        return 1;
    return std::clamp(int(diagonal / USUAL_DPI + 0.5f), 1, MAX_SCALE);
}

// The window's first size. --scale asks for a whole multiple of 640 x 480, cut to the largest
// that fits the desktop's usable area. Without it the window is the smallest whole multiple that
// holds every mode, so that no mode loses lines or columns (more on a dense display); on a desktop
// too small for that, the largest 4:3 area that fits.
void first_size(int scale, int& width, int& height)
{
    SDL_Rect usable = {};
    bool bounded = sdl.SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
    int fitting = MAX_SCALE;
    if (bounded)
        fitting = std::clamp(std::min(usable.w / BASE_WIDTH, usable.h / BASE_HEIGHT), 1, MAX_SCALE);
    int whole = scale;
    if (scale == 0) {
        int mode_width = 0, mode_height = 0;
        largest_mode(mode_width, mode_height);
        int holding = std::max((mode_width + BASE_WIDTH - 1) / BASE_WIDTH,
                               (mode_height + BASE_HEIGHT - 1) / BASE_HEIGHT);
        if (holding > fitting) {
            width = std::min(usable.w, usable.h * BASE_WIDTH / BASE_HEIGHT);
            height = width * BASE_HEIGHT / BASE_WIDTH;
            return;
        }
        whole = std::max(density_scale(), holding);
    }
    whole = std::clamp(whole, 1, fitting);
    width = BASE_WIDTH * whole;
    height = BASE_HEIGHT * whole;
}

void close_window()
{
    if (win.texture)
        sdl.SDL_DestroyTexture(win.texture);
    if (win.renderer)
        sdl.SDL_DestroyRenderer(win.renderer);
    if (win.window) {
        sdl.SDL_DestroyWindow(win.window);
        sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    win = WindowState{};
    drop_typed_keys();
}

// A window of the first size (first_size), full screen when asked. False with a reason when no
// display answers or SDL finds only a video driver that shows nothing.
bool open_window(const FrontEndOptions& options, std::string& why)
{
    close_window();
    if (!load_sdl(why))
        return false;
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // SIGINT stays DOS's Ctrl-C
    if (sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = sdl.SDL_GetError();
        return false;
    }
    if (!driver_reaches_a_screen(why)) {
        sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    sdl.SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); // before the window's first focus
    int width = 0, height = 0;
    first_size(options.scale, width, height);
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    win.window = sdl.SDL_CreateWindow("lumo", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      width, height, flags);
    if (win.window)
        win.renderer = sdl.SDL_CreateRenderer(win.window, -1, 0);
    if (win.renderer == nullptr) {
        why = sdl.SDL_GetError();
        close_window();
        return false;
    }
    sdl.SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    sdl.SDL_StartTextInput();
    present();
    return true;
}

void window_pump()
{
    SDL_Event e;
    while (sdl.SDL_PollEvent(&e))
        handle(e);
    present();
}

void window_wait(uint32_t ms)
{
    SDL_Event e;
    if (sdl.SDL_WaitEventTimeout(&e, int(ms)))
        handle(e);
    window_pump();
}

bool window_closed()
{
    return win.closed;
}

uint64_t window_now_ms()
{
    return sdl.SDL_GetTicks64();
}

bool window_show_ended()
{
    win.ended = true;
    drop_typed_keys();
    window_pump();
    return true;
}

// X11 or Wayland is there to be asked.
bool display_available()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

} // namespace

// The window's keys are the typed-key queue's; the program's end is shown in its title.
const FrontEnd WINDOW_FRONT_END = {
    "window",       display_available, open_window,       close_window,  window_pump,
    window_wait,    window_now_ms,     real_date_time,    window_closed, typed_key,
    take_typed_key, take_typed_ctrl_c, window_show_ended, LIVE_PACE,
};
