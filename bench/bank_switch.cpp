// Bank switches per second in a 64-bank cartridge: a loop of two switch
// writes, either to the bank already selected (the way large cartridges
// call into the bank they run in) or to two banks in turn.
//
//   bench_bank_switch                 Google Benchmark run
//   bench_bank_switch --run N         N x 256 instructions of each kind, for callgrind

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "core/cartridge.h"
#include "core/ti994a.h"
#include "core/tms9900.h"

namespace {

constexpr int kBanks = 64;

// The loop in console ROM at >0100: R2 and R3 hold the two switch addresses.
cCartridge* LoopConsole()
{
    const uint16_t loop[] = {
        0xC481,          // LOOP MOV  R1,*R2
        0xC4C1,          //      MOV  R1,*R3
        0x060A,          //      DEC  R10
        0x16FC,          //      JNE  LOOP
        0x020A, 0x0064,  //      LI   R10,100
        0x10F9,          //      JMP  LOOP
    };
    auto* image = new cCartridge;
    uint8_t* rom = image->DefineRegion(0, 1, BANK_ROM)->banks[0].data.get();
    for (size_t i = 0; i < sizeof loop / sizeof loop[0]; ++i) {
        rom[0x100 + 2 * i] = uint8_t(loop[i] >> 8);
        rom[0x101 + 2 * i] = uint8_t(loop[i]);
    }
    image->DefineRegion(8, 1, BANK_RAM);
    return image;
}

cCartridge* BankedCartridge()
{
    auto* cart = new cCartridge;
    for (int page : {6, 7}) {
        Region* region = cart->DefineRegion(page, kBanks, BANK_ROM);
        for (int b = 0; b < kBanks; ++b)
            std::memset(region->banks[b].data.get(), b, kRegionBankSize);
    }
    return cart;
}

void SetRegister(cTMS9900& cpu, int n, uint16_t value)
{
    uint16_t at = uint16_t(cpu.GetWP() + 2 * n);
    cpu.Memory[at] = uint8_t(value >> 8);
    cpu.Memory[at + 1] = uint8_t(value);
}

// A console with the cartridge in, at the loop; alternate chooses two banks.
void SetUp(cTI994A& console, bool alternate)
{
    console.InsertCartridge(BankedCartridge(), false);
    cTMS9900& cpu = *console.GetCPU();
    cpu.ClearInterrupt(0);
    cpu.SetWP(0x8300);
    cpu.SetPC(0x0100);
    SetRegister(cpu, 2, 0x604A);
    SetRegister(cpu, 3, alternate ? 0x604C : 0x604A);
    SetRegister(cpu, 10, 100);
}

// Runs of 4,096 cycles until the count is reached.
void RunBlocks(cTI994A& console, int blocks)
{
    cTMS9900& cpu = *console.GetCPU();
    const uint32_t end = cpu.GetCounter() + uint32_t(blocks) * 256;
    while (int32_t(cpu.GetCounter() - end) < 0)
        cpu.Run(cpu.GetClocks() + 4096);
}

void BM_BankSwitch(benchmark::State& state)
{
    cTI994A console(LoopConsole());
    SetUp(console, state.range(0) != 0);
    constexpr int kBlocks = 64;
    for (auto _ : state)
        RunBlocks(console, kBlocks);
    // Two switches in every four or five instructions; count instructions.
    state.SetItemsProcessed(state.iterations() * kBlocks * 256);
}
BENCHMARK(BM_BankSwitch)->Arg(0)->Arg(1)->ArgName("alternate");

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--run") == 0) {
        int blocks = std::atoi(argv[2]);
        for (bool alternate : {false, true}) {
            cTI994A console(LoopConsole());
            SetUp(console, alternate);
            RunBlocks(console, blocks);
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
