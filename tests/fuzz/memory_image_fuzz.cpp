// Feeds arbitrary bytes to cTI994A::LoadImage as a memory image file, then
// runs the machine on (fuzz_machine.h says which machine). An image it
// refuses must leave the machine exactly as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "chips/tms9918a.h"
#include "core/tms9900.h"
#include "fuzz_machine.h"

namespace {

cTI994A* Machine;
std::string ImagePath;

std::vector<uint8_t> State()
{
    const cTMS9900& cpu = *Machine->GetCPU();
    std::vector<uint8_t> state(cpu.Memory, cpu.Memory + 0x10000);
    state.insert(state.end(), Machine->GetVDP()->vram, Machine->GetVDP()->vram + kVRAMSize);
    state.insert(state.end(), Machine->GetGromMemory(), Machine->GetGromMemory() + 0x10000);
    for (uint16_t v : {cpu.GetPC(), cpu.GetWP(), cpu.GetST(), Machine->GetGromAddress()}) {
        state.push_back(uint8_t(v));
        state.push_back(uint8_t(v >> 8));
    }
    // The clock and the frame it has due (with its fraction of a cycle) come
    // from an image too.
    for (uint32_t v : {cpu.GetClocks(), Machine->FrameDeadline(), Machine->FrameFraction()}) {
        for (int shift = 0; shift < 32; shift += 8)
            state.push_back(uint8_t(v >> shift));
    }
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Machine = MakeFuzzTarget();
    const char* tmp = getenv("TMPDIR");
    ImagePath = std::string(tmp && *tmp ? tmp : "/tmp") + "/zembra-image-fuzz-" + std::to_string(getpid()) + ".img";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen(ImagePath.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);

    std::vector<uint8_t> before = State();
    if (!Machine->LoadImage(ImagePath.c_str()) && State() != before) {
        fprintf(stderr, "memory image fuzz: a refused image changed the machine\n");
        abort();
    }
    // Keep running from whatever state was loaded, for a bounded number of
    // steps (an image may leave the processor in IDLE with nothing to wake it).
    RunFuzzTarget();
    unlink(ImagePath.c_str());
    return 0;
}
