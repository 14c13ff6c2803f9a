// The front ends of the browser build: the web page is its window, and a page has no terminal.
#include "platform/host/front_end.h"

const FrontEnd* const BUILD_FRONT_ENDS[] = {&WEB_PAGE_FRONT_END, &HEADLESS_FRONT_END, nullptr};
