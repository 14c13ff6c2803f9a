// The program's start on the host. Called by the program's main before anything else.
#pragma once
#include "platform/mode_block.h"

// Called first by the program's main. A --save command line runs the converter, which returns
// only in the child process of each picture, with the command line of that picture's run: it
// takes the place of argc and argv (platform/host/converter.h). Then it takes the host options
// ("--...") out of argv (argc is updated), prints errors or --help and exits with 64 or 0 as the
// options demand, rewrites host paths among the remaining arguments into their DOS form on drive
// C:, boots the machine as the configuration block describes it (machine_config), and starts the
// front end: the window, the terminal (--terminal, or no display and no key script on a terminal)
// or headless. At the program's end (any exit path) the --shot screenshot is written, the window
// closed and the terminal restored.
void start_machine(int& argc, char**& argv, ModeStructures* mode_block);
