#include "fuzz_machine.h"
#include "memory_image_machine.h"

namespace {

cTI994A* Machine;

}  // namespace

cTI994A* MakeFuzzTarget()
{
    Machine = MakeFuzzMachine();
    return Machine;
}

void RunFuzzTarget()
{
    for (int i = 0; i < 16; ++i)
        Machine->Step();
}
