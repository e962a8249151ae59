#include "fuzz_machine.h"
#include "memory_image_machine.h"

cTI994A* MakeFuzzTarget()
{
    return MakeFuzzMachine();
}

void RunFuzzTarget()
{
    for (int i = 0; i < 16; ++i)
        cTI994A::Console->Step();
}
