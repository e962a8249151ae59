// Emulated TMS9900 instructions per second on a typical mix: register,
// indirect, auto-increment and symbolic MOV/A/C/INC, byte moves, shifts and
// jumps, half the time from the fast console ROM and half from slow RAM.
//
//   bench_tms9900_mix                 Google Benchmark run
//   bench_tms9900_mix --run N         execute N x 256 instructions (to the next
//                                     boundary of a short run) and exit
//                                     (for callgrind, see bench/tms9900_callgrind.sh)

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/tms9900.h"

namespace {

void Poke(cTMS9900& cpu, uint16_t address, uint16_t word)
{
    cpu.Memory[address] = uint8_t(word >> 8);
    cpu.Memory[address + 1] = uint8_t(word);
}

// The loop, placed at base; when R10 runs out it branches to the copy at other.
void PlaceLoop(cTMS9900& cpu, uint16_t base, uint16_t other)
{
    const uint16_t loop[] = {
        0xC081,          // LOOP MOV  R1,R2
        0xC113,          //      MOV  *R3,R4
        0xC173,          //      MOV  *R3+,R5
        0x0643,          //      DECT R3
        0xC1A0, 0xA000,  //      MOV  @>A000,R6
        0xA081,          //      A    R1,R2
        0x8042,          //      C    R2,R1
        0xD213,          //      MOVB *R3,R8
        0x0587,          //      INC  R7
        0x0A29,          //      SLA  R9,2
        0x0929,          //      SRL  R9,2
        0xC806, 0xA002,  //      MOV  R6,@>A002
        0x060A,          //      DEC  R10
        0x16F0,          //      JNE  LOOP
        0x020A, 0x0064,  //      LI   R10,100
        0x0460, other,   //      B    @OTHER
    };
    for (size_t i = 0; i < sizeof loop / sizeof loop[0]; ++i)
        Poke(cpu, uint16_t(base + 2 * i), loop[i]);
}

void SetUpMachine(cTMS9900& cpu)
{
    cpu.SetMemoryType(false, 0x0000, 0x2000);
    cpu.ClearInterrupt(0);
    PlaceLoop(cpu, 0x0100, 0xA100);
    PlaceLoop(cpu, 0xA100, 0x0100);
    cpu.SetPC(0x0100);
    cpu.SetWP(0x8300);
    Poke(cpu, 0x8300 + 2 * 1, 3);
    Poke(cpu, 0x8300 + 2 * 3, 0xA010);
    Poke(cpu, 0x8300 + 2 * 10, 100);
}

// Runs of 4,096 cycles (a few hundred instructions) until the count is reached.
void RunBlocks(cTMS9900& cpu, int blocks)
{
    const uint32_t end = cpu.GetCounter() + uint32_t(blocks) * 256;
    while (int32_t(cpu.GetCounter() - end) < 0)
        cpu.Run(cpu.GetClocks() + 4096);
}

void BM_InstructionMix(benchmark::State& state)
{
    auto cpu = std::make_unique<cTMS9900>();
    SetUpMachine(*cpu);
    constexpr int kBlocks = 64;
    for (auto _ : state)
        RunBlocks(*cpu, kBlocks);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks * 256);
    state.counters["cycles/instr"] = double(cpu->GetClocks()) / double(cpu->GetCounter());
}
BENCHMARK(BM_InstructionMix);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--run") == 0) {
        auto cpu = std::make_unique<cTMS9900>();
        SetUpMachine(*cpu);
        RunBlocks(*cpu, std::atoi(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
