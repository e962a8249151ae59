#include "games/shell_hooks.h"

namespace {

int no_loader(const char*)
{
    return 1;
}

constexpr ShellHooks stand_ins = {no_loader, no_loader};

}  // namespace

ShellHooks shell_hooks = stand_ins;

void shell_hooks_reset()
{
    shell_hooks = stand_ins;
}
