// `lumo --save FORMAT FILE...`: the converter. It drives the program as a user would, one
// headless run per picture: the file menu's mode keys when a table or mode is asked for, Enter
// on the picture, the format's save key and the answer to its question, then Esc. Called by
// start_machine before the host options are read.
#pragma once
#include <string>
#include <vector>

#include "platform/mode_block.h"

// Converts every FILE of the command line and ends the process: 0 when every picture was
// written, 1 when any was not, 64 for a usage error, 128 + its number when a signal (SIGINT,
// SIGTERM, SIGHUP, SIGPIPE) stopped the run. Each picture is shown and saved by a child process
// forked here, and only in the child does this return: with the command line of its one
// headless run (the program's name first), which start_machine then goes on with as if the
// process had been started so. `mode_block` is
// the program's display configuration block: the tables a picture's mode is looked up in, and
// what a child replaces with a larger board where a picture needs one.
std::vector<std::string> run_converter(int argc, char** argv, ModeStructures* mode_block);

// run_converter in a build that has it, else null (the browser build). Defined with the build's
// front ends.
using ConverterRun = std::vector<std::string> (*)(int argc, char** argv,
                                                  ModeStructures* mode_block);
extern const ConverterRun BUILD_CONVERTER;
