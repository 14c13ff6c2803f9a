// Runs of the lumo binary for end-to-end tests, and the PNG screenshots they leave.
#pragma once
#include <string>
#include <vector>

#include "platform/display_output.h"

struct LumoRun {
    int exit_code = -1; // the process's exit status, or -1 when it did not exit normally
    std::string out;    // what it wrote to standard output
};

// $LUMO_BIN, else the binary in the build tree.
std::string lumo_binary();

// Runs binary (lumo_binary() when empty) with args in directory cwd (the test's when empty).
LumoRun run_lumo(const std::vector<std::string>& args, const std::string& cwd = "",
                 const std::string& binary = "");

// Reads a PNG into pixels 0x00RRGGBB; false when the file is missing or not a PNG.
bool read_png(const std::string& path, ScreenImage& image);

// Whole file as bytes; empty when it cannot be read.
std::string read_file(const std::string& path);

// Whether a program of that name is on the PATH.
bool have_tool(const char* name);

// A shell script run in dir under a virtual X server of that screen (xvfb-run), for the tests of
// the window; it is written to dir/window.sh and given at most 120 seconds. The script leaves
// the exit code of the lumo it ran in rc.txt.
struct XSession {
    int exit_code = -1;    // the session's: 0 when the script ran to its end
    int program_code = -1; // the number in rc.txt, -1 when there is none
};
XSession run_x_session(const std::string& dir, const std::string& script,
                       const std::string& screen = "800x600x24");

// Shell lines for such a script once it has started lumo as $pid: $wid becomes lumo's window as
// soon as it is on the screen, or stays empty when none is there within 20 seconds. SDL makes
// a first window "lumo" and replaces it as it sets up its renderer; only the one that stays is
// given the mode in its title ("lumo - 80x25 text"), so that is the title looked for. A search
// that fails is tried again: xdotool gives up when a window it looks at goes away meanwhile.
extern const char FIND_LUMO_WINDOW[];
