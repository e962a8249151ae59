#include <cstdio>
#include <cstdlib>

#include "fuzz_machine.h"
#include "running_console.h"

namespace {

cRunningConsole* Machine;

}  // namespace

cTI994A* MakeFuzzTarget()
{
    Machine = new cRunningConsole;
    if (!Machine->valid) {
        fprintf(stderr, "fuzz: the firmware images are missing from %s\n", ZEMBRA_FIRMWARE);
        abort();
    }
    Machine->RunFrames(30);
    return Machine->console;
}

// A few thousand instructions: on past the next video frame and its
// interrupt.
void RunFuzzTarget()
{
    Machine->Run(4000);
}
