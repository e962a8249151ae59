#include "games/shell_hooks.h"

#include "core/cartridge.h"

namespace {

int no_loader(const char*, std::string* why)
{
    *why = "no console to load it into";
    return 1;
}

int no_console(cCartridge* cartridge)
{
    delete cartridge;
    return 1;
}

const cCartridge* no_cartridge()
{
    return nullptr;
}

constexpr ShellHooks stand_ins = {no_loader, no_loader, no_console, no_cartridge};

}  // namespace

ShellHooks shell_hooks = stand_ins;

void shell_hooks_reset()
{
    shell_hooks = stand_ins;
}
