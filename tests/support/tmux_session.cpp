/*
 * Drives a program in a terminal by running tmux through the shell and turns what tmux prints into
 * text or coloured cells. Starting a session picks the server name that the key, resize, capture
 * and stop commands then use, so it has to come first. The waits capture the screen or look for a
 * file again and again, because starting a session or sending keys returns without waiting for the
 * program to react. The last two functions build the shell line for such a session and check the
 * terminal settings it records.
 */
#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/app_run.h"

namespace {

constexpr int POLL_MS = 100;
// Counts up within the process, so that two sessions of one test program get different server
// names; the process id keeps programs running side by side apart.
int sessions_started = 0;

std::string shell_quoted(const std::string& text)
{
    // Nothing is special to the shell inside single quotes but the quote itself, which closes the
    // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string output_of(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // A failed start gives the same empty string as a command that prints nothing, so a wait
    // simply polls again.
    if (pipe == nullptr)
        return out;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, got);
    pclose(pipe);
    return out;
}

// Needs i inside s and moves it past the character. The bytes E2 94 80 give 2, then 94h, then
// 2500h. A character cut off at the end can leave i beyond the size, so callers must test with
// less-than.
uint32_t next_code(const std::string& s, size_t& i)
{
    uint8_t lead = uint8_t(s[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    for (int k = 1; k < length && i + size_t(k) < s.size(); ++k)
        code = code << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
    i += size_t(length);
    return code;
}

void apply_sgr(const std::string& body, uint32_t& fg, uint32_t& bg)
{
    std::vector<int> p;
    std::stringstream in(body);
    std::string part;
    while (std::getline(in, part, ';'))
        p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    // The short form ESC [ m has no parameters and means a reset, like 0.
    if (p.empty())
        p.push_back(0);
    for (size_t k = 0; k < p.size(); ++k) {
        if (p[k] == 0) {
            fg = bg = PANE_DEFAULT_COLOUR;
        } else if (p[k] == 39) {
            fg = PANE_DEFAULT_COLOUR;
        } else if (p[k] == 49) {
            bg = PANE_DEFAULT_COLOUR;
        } else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            // 38;2;255;128;0 gives FF8000h. The skip of four steps over the mode and the
            // components; otherwise the last 0 would be taken for a reset of both colours.
            uint32_t rgb = uint32_t(p[k + 2]) << 16 | uint32_t(p[k + 3]) << 8 | uint32_t(p[k + 4]);
            (p[k] == 38 ? fg : bg) = rgb;
            k += 4;
        } else if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            k += 2; // a palette colour: not one lumo sends
        }
    }
}

} // namespace

std::vector<std::vector<PaneCell>> parse_escaped_pane(const std::string& captured)
{
    // One row exists from the start, so that back() is valid before the first newline.
    std::vector<std::vector<PaneCell>> rows(1);
    uint32_t fg = PANE_DEFAULT_COLOUR, bg = PANE_DEFAULT_COLOUR;
    size_t i = 0;
    while (i < captured.size()) {
        char c = captured[i];
        if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else if (c == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
            size_t end = i + 2;
            // Parameters such as digits and semicolons lie below 40h, so the first byte from 40h
            // to 7Eh ends the sequence. Sequences other than m are dropped without making a cell.
            while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E))
                ++end;
            if (end < captured.size() && captured[end] == 'm')
                apply_sgr(captured.substr(i + 2, end - i - 2), fg, bg);
            i = end + 1;
        } else {
            rows.back().push_back(PaneCell{next_code(captured, i), fg, bg});
        }
    }
    // The newline after the last line opens a row that holds nothing. Only that one goes; blank
    // rows further up stay, so an index still matches the screen line.
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

bool tmux_available()
{
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

bool TmuxSession::start(const std::string& dir, const std::string& command, int columns, int rows)
{
    directory = dir;
    server = "lumo-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions_started);
    // The empty configuration keeps the user's own tmux settings out of the test.
    std::string line = "tmux -L " + server + " -f /dev/null new-session -d -s lumo -x " +
                       std::to_string(columns) + " -y " + std::to_string(rows) + " -c " +
                       shell_quoted(dir) + " " + shell_quoted(command);
    return std::system(line.c_str()) == 0;
}

// The names reach the shell unquoted, so several keys can be sent at once, separated by spaces,
// but a character special to the shell must come already quoted.
void TmuxSession::send_keys(const std::string& names) const
{
    EXPECT_EQ(std::system(("tmux -L " + server + " send-keys -t lumo " + names).c_str()), 0)
        << "tmux could not send " << names;
}

void TmuxSession::resize(int columns, int rows) const
{
    EXPECT_EQ(std::system(("tmux -L " + server + " resize-window -t lumo -x " +
                           std::to_string(columns) + " -y " + std::to_string(rows))
                              .c_str()),
              0)
        << "tmux could not resize the window";
}

std::string TmuxSession::text() const
{
    return output_of("tmux -L " + server + " capture-pane -p -t lumo");
}

std::vector<std::vector<PaneCell>> TmuxSession::cells() const
{
    return parse_escaped_pane(output_of("tmux -L " + server + " capture-pane -p -e -t lumo"));
}

std::string TmuxSession::format(const std::string& spec) const
{
    std::string out =
        output_of("tmux -L " + server + " display-message -p -t lumo " + shell_quoted(spec));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool TmuxSession::wait_for_text(const std::string& needle, int seconds) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (text().find(needle) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    return false;
}

bool TmuxSession::wait_for_file(const std::string& name, int seconds) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(directory + "/" + name))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    return false;
}

void TmuxSession::stop()
{
    if (!server.empty()) {
        // A server that has already gone has nothing left to stop.
        [[maybe_unused]] int killed =
            std::system(("tmux -L " + server + " kill-server >/dev/null 2>&1").c_str());
    }
    // An empty name marks the session as stopped, which makes the destructor's call harmless after
    // an explicit stop.
    server.clear();
}

TmuxSession::~TmuxSession()
{
    stop();
}

// Because of exec, lumo takes over the process id already written to pid.txt. The environment text
// follows exec directly, so it must be a command prefix such as env NAME=value. ENDED is printed
// after the files are written, and the final sleep keeps the pane open for reading.
std::string terminal_run_command(const std::string& lumo_arguments, const std::string& environment)
{
    // Both files are written whole under another name and renamed: a poll that sees the name
    // must never read a file the shell has opened but not yet written.
    std::string run = "echo $$ > pid.part; mv pid.part pid.txt; exec " + environment + " " +
                      shell_quoted(lumo_binary()) + " " + lumo_arguments;
    return "sh -c " + shell_quoted(run) +
           "; echo $? > rc.part; mv rc.part rc.txt; stty -a > stty.txt; "
           "printf 'ENDED\\n'; exec sleep 600";
}

std::string insane_mode(const std::string& stty_output)
{
    // Separators become spaces and both ends are padded, so a mode matches as a whole word only:
    // -echo and echoe do not count as echo. Empty output reports echo, the first mode looked for.
    std::string words = " ";
    for (char c : stty_output)
        words += (c == ';' || c == '\n' || c == '\t') ? ' ' : c;
    words += " ";
    for (const char* mode : {"echo", "icanon", "isig", "icrnl", "opost"})
        if (words.find(std::string(" ") + mode + " ") == std::string::npos)
            return mode;
    return "";
}
