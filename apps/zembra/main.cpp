// zembra: the emulator. It takes no arguments; everything is chosen in its
// menus and kept in its settings files.
#include <cstdio>
#include <new>

#include "host/program_start.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    // Loads refuse what does not fit in memory; anything else that runs out
    // ends the program with a message, and its exit hook still runs.
    try {
        return ZembraMain(argc, argv, shell_start);
    } catch (const std::bad_alloc&) {
        std::fputs("zembra: out of memory\n", stderr);
        return 1;
    }
}
