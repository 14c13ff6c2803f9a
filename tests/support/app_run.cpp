/*
 * Starts a program as a child process, collects its standard output through a pipe and its exit
 * status through waitpid, and reads back the files it leaves. The windowed sessions go the same
 * way: they pass /bin/sh as the binary, so one fork and exec path serves both. Failures come back
 * as -1, false or empty text for the test to check.
 */
#include "tests/support/app_run.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string lumo_binary()
{
    const char* env = std::getenv("LUMO_BIN");
    return env != nullptr && *env != 0 ? env : LUMO_BINARY_DIR "/lumo";
}

LumoRun run_lumo(const std::vector<std::string>& args, const std::string& cwd,
                 const std::string& binary)
{
    std::string program = binary.empty() ? lumo_binary() : binary;
    int pipe_ends[2];
    LumoRun run;
    if (pipe(pipe_ends) != 0)
        return run;
    pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(127);
        // The pointers stay valid up to execv because program and args outlive this vector; execv
        // needs the closing null.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent must drop its own write end, or read would never report the end of the output.
    close(pipe_ends[1]);
    char buffer[4096];
    ssize_t got;
    // The pipe is drained before waitpid: a child that fills it would block and never exit.
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        run.out.append(buffer, size_t(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal leaves exit_code at -1.
    if (WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    return run;
}

bool read_png(const std::string& path, ScreenImage& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr))
        return false;
    image.width = int(png.width);
    image.height = int(png.height);
    image.pixels.resize(size_t(image.width) * image.height);
    for (size_t i = 0; i < image.pixels.size(); i++)
        image.pixels[i] =
            uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    return true;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool have_tool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// 200 tries, 0.1 seconds apart, make the 20 seconds.
const char FIND_LUMO_WINDOW[] =
    "n=0; until wid=$(xdotool search --onlyvisible --name '^lumo - ' 2>/dev/null | head -1); "
    "[ -n \"$wid\" ] || [ $n -ge 200 ]; do n=$((n+1)); sleep 0.1; done\n";

XSession run_x_session(const std::string& dir, const std::string& script, const std::string& screen)
{
    std::ofstream(dir + "/window.sh") << script;
    XSession session;
    session.exit_code = run_lumo({"-c", "timeout 120 xvfb-run -a -s '-screen 0 " + screen +
                                            "' sh window.sh >/dev/null 2>&1"},
                                 dir, "/bin/sh")
                            .exit_code;
    // If rc.txt is missing, the extraction fails and program_code stays -1.
    std::ifstream(dir + "/rc.txt") >> session.program_code;
    return session;
}
