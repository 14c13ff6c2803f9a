// The front ends of the Linux build.
#include "platform/host/front_end.h"

const FrontEnd* const BUILD_FRONT_ENDS[] = {&WINDOW_FRONT_END, &TERMINAL_FRONT_END,
                                            &HEADLESS_FRONT_END, nullptr};
