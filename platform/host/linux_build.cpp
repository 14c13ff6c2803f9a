// What the Linux build has: the window, the terminal and headless mode, and the converter.
#include "platform/host/converter.h"
#include "platform/host/front_end.h"

const FrontEnd* const BUILD_FRONT_ENDS[] = {&WINDOW_FRONT_END, &TERMINAL_FRONT_END,
                                            &HEADLESS_FRONT_END, nullptr};

const ConverterRun BUILD_CONVERTER = run_converter;
