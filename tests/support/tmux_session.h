// A detached tmux session of its own server for running lumo in a terminal: keys sent by
// name, the screen read back as text or as cells with their colours, and waits that poll the
// screen until what is expected shows, with a generous deadline.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PANE_DEFAULT_COLOUR = 0xFFFFFFFF; // the terminal's own colour

struct PaneCell {
    uint32_t code = ' ';
    uint32_t fg = PANE_DEFAULT_COLOUR; // 0x00RRGGBB
    uint32_t bg = PANE_DEFAULT_COLOUR;
};

// The rows of cells that `tmux capture-pane -p -e` prints: SGR colours (24-bit, reset,
// defaults) followed through the text, UTF-8 characters decoded.
std::vector<std::vector<PaneCell>> parse_escaped_pane(const std::string& captured);

bool tmux_available();

struct TmuxSession {
    std::string server; // the -L socket name, one per session
    std::string directory;

    // Starts `command` through sh in directory in a pane of columns x rows.
    bool start(const std::string& dir, const std::string& command, int columns, int rows);
    void send_keys(const std::string& names) const; // tmux key names, as send-keys takes them
    void resize(int columns, int rows) const;
    std::string text() const;                          // capture-pane -p
    std::vector<std::vector<PaneCell>> cells() const;  // capture-pane -p -e, parsed
    std::string format(const std::string& spec) const; // display-message -p, e.g. #{cursor_flag}
    // Polls the screen until it contains needle; false after the deadline.
    bool wait_for_text(const std::string& needle, int seconds = 30) const;
    // Polls until the file exists in the directory; false after the deadline.
    bool wait_for_file(const std::string& name, int seconds = 30) const;
    void stop();
    ~TmuxSession();
};

// The shell command that runs lumo in the pane as a shell would, then records how it ended
// and what the terminal was left like: its exit status in rc.txt, `stty -a` in stty.txt, then
// prints "ENDED" and waits. The shell running lumo writes its process id to pid.txt first.
// pid.txt and rc.txt appear with their whole content, so a wait for the name may read at once.
std::string terminal_run_command(const std::string& lumo_arguments,
                                 const std::string& environment = "");

// The words of `stty -a` that say the terminal is back in its usual modes: echo, icanon, isig,
// icrnl and opost set. Empty when sane; else the first mode found wrong.
std::string insane_mode(const std::string& stty_output);
