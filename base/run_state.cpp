/*
 * Gives the run's shared buffers and switches their storage, zeroed at program start.
 */
#include "base/run_state.h"

char dir_part[DIR_PART_SIZE];
char file_name[FILE_NAME_SIZE];
char full_spec[FULL_SPEC_SIZE];
char ext_part[EXT_PART_SIZE];
bool keep_screen = false;
bool accept_gif89 = false;
bool slides_active = false;
char picture_path[PICTURE_PATH_SIZE];
