// The machine a memory image fuzz target loads its inputs into; each target
// links one of the two: the small machine with a fuzz cartridge
// (small_machine.cpp) or the running console with our firmware and the
// demo cartridge (running_console_machine.cpp).
#pragma once

#include "core/ti994a.h"

// Builds the machine once, before the first input.
cTI994A* MakeFuzzTarget();
// Runs it on after an input, loaded or refused.
void RunFuzzTarget();
