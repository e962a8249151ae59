// zembra: the emulator. On the handheld it takes no arguments; everything is
// chosen in its menus and kept in its settings files. On a desktop it takes
// the window's scale, full screen and a game to start with (zembra --help).
#include "base/out_of_memory.h"
#include "host/program_start.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    // Loads refuse what does not fit in memory; anything else that runs out
    // ends the program with a message, and its exit hook still runs.
    return ExitOnOutOfMemory("zembra", [&] { return ZembraMain(argc, argv, shell_start, shell_start_file); });
}
