// The window tests include Xlib, whose Region is not the cartridge's: they
// get the echo cartridge from here.
#include "support/type_echo.h"

bool WriteTypeEchoCartridge(const std::string& path)
{
    return MakeTypeEchoCartridge(path);
}
