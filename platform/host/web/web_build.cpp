// What the browser build has: the web page as its window, and headless mode. A page has no
// terminal, and no command line of pictures to convert.
#include "platform/host/converter.h"
#include "platform/host/front_end.h"

const FrontEnd* const BUILD_FRONT_ENDS[] = {&WEB_PAGE_FRONT_END, &HEADLESS_FRONT_END, nullptr};

const ConverterRun BUILD_CONVERTER = nullptr;
