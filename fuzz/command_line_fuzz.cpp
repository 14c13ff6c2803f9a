// libFuzzer target over the command line as the program receives it: the input is the
// arguments, one per line (a NUL ends one too). An argument that the start-up would take for
// a Linux path is rewritten into its DOS form first, as the start-up does, but inside the
// target's own directory tree; then parse_command_line reads them all. Its endings (help,
// listing, refused arguments, critical errors) come back to the target. After a parse every
// path buffer must still hold a terminated text.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/dos_names.h"

namespace {

constexpr size_t MAX_ARGUMENTS = 12;
constexpr size_t MAX_ARGUMENT_LENGTH = 300;

std::string tree_root;

void make_tree()
{
    const char* directories[] = {"pics", "pics/holidays", "Long Directory Name", "sub.dir"};
    for (const char* d : directories)
        mkdir((tree_root + "/" + d).c_str(), 0755);
    const char* files[] = {"bird.gif",
                           "pics/tiger.gif",
                           "pics/a long picture name.gif",
                           "pics/holidays/x.gif",
                           "sub.dir/fish",
                           "Long Directory Name/b.gif",
                           "demo.sld"};
    const char gif[] = "GIF87a";
    for (const char* f : files)
        fuzz_support::write_host_file(tree_root + "/" + f, gif, sizeof gif - 1);
}

// As the start-up decides: a "/" first, no "/@", and a further "/" or an existing name; here
// the names are looked up under the target's own tree.
bool is_tree_path(const std::string& arg)
{
    if (arg.empty() || arg[0] != '/' || (arg.size() > 1 && arg[1] == '@'))
        return false;
    struct stat st;
    return arg.find('/', 1) != std::string::npos || stat((tree_root + arg).c_str(), &st) == 0;
}

std::vector<std::string> split_arguments(const uint8_t* data, size_t size)
{
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < size && args.size() < MAX_ARGUMENTS; i++) {
        char c = char(data[i]);
        if (c == '\n' || c == '\0') {
            args.push_back(current);
            current.clear();
        } else if (current.size() < MAX_ARGUMENT_LENGTH) {
            current += c;
        }
    }
    if (!current.empty() && args.size() < MAX_ARGUMENTS)
        args.push_back(current);
    return args;
}

void check_terminated(const char* buffer, size_t size)
{
    if (!memchr(buffer, 0, size))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tree_root = fuzz_support::enter_scratch_directory();
    make_tree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args = split_arguments(data, size);
    for (std::string& arg : args)
        if (is_tree_path(arg))
            arg = host_path_to_dos(tree_root + arg);
    std::vector<std::vector<char>> storage;
    storage.push_back({'L', 'U', 'M', 'O', '\0'});
    for (const std::string& arg : args)
        storage.emplace_back(arg.c_str(), arg.c_str() + arg.size() + 1);
    std::vector<char*> argv;
    for (std::vector<char>& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    fuzz_support::boot();
    RunMode mode = RUN_MENU;
    bool parsed = run_to_end([&] { mode = parse_command_line(int(argv.size() - 1), argv.data()); });
    if (parsed && mode != RUN_MENU && mode != RUN_ONEFILE && mode != RUN_SLIDES)
        abort();
    check_terminated(dir_part, DIR_PART_SIZE);
    check_terminated(file_name, FILE_NAME_SIZE);
    check_terminated(full_spec, FULL_SPEC_SIZE);
    check_terminated(ext_part, EXT_PART_SIZE);
    return 0;
}
