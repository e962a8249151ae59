// zembra: the emulator. It takes no arguments; everything is chosen in its
// menus and kept in its settings files.
#include "host/program_start.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    return ZembraMain(argc, argv, shell_start);
}
