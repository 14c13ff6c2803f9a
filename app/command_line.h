// The command line and the adapter test that precedes it.
#pragma once

#include "base/run_state.h"

void check_adapter();
RunMode parse_command_line(int argc, char** argv);
