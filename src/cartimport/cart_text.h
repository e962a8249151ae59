// Numbers as the tool reads and writes them: addresses in the TI's own hex
// notation (>6000), also accepted as 0x6000 or in decimal.
#pragma once

#include <cstddef>
#include <string>

// ">6000".
std::string HexAddress(int address);

// "6,100".
std::string GroupedNumber(size_t value);

// An address from 0 to >FFFF: ">6000", "0x6000" or decimal "24576".
bool ParseAddress(const std::string& text, int* address);

// A CPU page: its number 0-15, or the hex address it starts at (">7000",
// "0x7000").
bool ParsePage(const std::string& text, int* page);
