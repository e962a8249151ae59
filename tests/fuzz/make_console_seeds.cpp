// Writes memory images of the running console as a starting corpus: just
// after power-on, during the title chime, on the title screen, in the demo
// cartridge's menu and in its sprite screen.
#include <cstdio>
#include <string>

#include "running_console.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s IMAGE-DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    cRunningConsole machine;
    if (!machine.valid) {
        fprintf(stderr, "%s: the firmware images are missing from %s\n", argv[0], ZEMBRA_FIRMWARE);
        return 1;
    }
    auto save = [&](const char* name) { return machine.console->SaveImage((dir + "/" + name + ".img").c_str()); };
    bool ok = true;
    machine.RunFrames(1);
    ok = save("power_on") && ok;
    machine.RunFrames(20);
    ok = save("chime") && ok;
    machine.RunFrames(60);
    ok = save("title") && ok;
    machine.PressKey(TI_1);
    machine.RunFrames(60);
    ok = save("demo_menu") && ok;
    machine.PressKey(TI_5);
    machine.RunFrames(60);
    ok = save("demo_sprites") && ok;
    if (!ok) {
        fprintf(stderr, "%s: cannot write the corpus in %s\n", argv[0], dir.c_str());
        return 1;
    }
    return 0;
}
