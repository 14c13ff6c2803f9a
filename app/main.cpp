/*
 * Runs one viewing session: after start-up, handlers and the adapter test, the command line picks
 * the menu, a single file or a slide file. Each of the three gets show_picture as its callback and
 * hands back a status, whose sign decides between an error report and the closing notice.
 */
#include "app/command_line.h"
#include "base/messages.h"
#include "base/mode_config.h"
#include "base/picture_state.h"
#include "base/program_exit.h"
#include "base/text_services.h"
#include "loader/show_picture.h"
#include "platform/runtime_library.h"
#include "platform/startup.h"
#include "ui/file_menu.h"
#include "ui/slide_show.h"

static void print_closing_notice()
{
    console_print_line("\n"
                       "     lumo - a picture viewer for GIF87a files\n"
                       "     Made by the lumo project\n"
                       "     Shows GIF87a pictures on EGA, VGA and Super-VGA screens");
    console_print_line("");
}

int main(int argc, char** argv)
{
    start_machine(argc, argv, &mode_structures);
    install_handlers();
    check_adapter();
    slides_active = false;
    picture.zoom = 0;

    RunMode mode = parse_command_line(argc, argv);
    int16_t status = 0;
    switch (mode) {
    case RUN_MENU: status = file_menu(file_name, show_picture); break;
    case RUN_ONEFILE: status = show_one_file(file_name, show_picture); break;
    case RUN_SLIDES:
        slides_active = true;
        status = run_slide_file(file_name, show_picture);
        break;
    }
    // Returning from main here skips the mode reset, the messages and exit_program, and makes the
    // status the return value.
    if (keep_screen)
        return status;

    // Mode 3 is 80-column text, so what follows is not printed onto a graphics screen.
    call_video_bios(3, 0, 0, 0);
    if (status < 0)
        report_status(status, false, mode == RUN_SLIDES ? picture_path : file_name);
    else
        print_closing_notice();
    exit_program(EXIT_NORMAL);
}
