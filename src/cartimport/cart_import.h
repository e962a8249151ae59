// The community's cartridge dumps: raw files named by their role and .rpk
// archives, turned into a cartridge image.
//
//   NAMEC.bin   ROM at >6000: 8 KiB, or larger as banks of 8 KiB switched
//               by writes to >6000 + 2n
//   NAMED.bin   the second bank of NAMEC.bin (selected by a write to >6002)
//   NAMEG.bin   GROM from >6000, up to five 8 KiB GROMs
//   NAME8.bin   bank-switched ROM, bank n selected by a write to >6000 + 2n
//   NAME9.bin   the same with the banks in reverse order: a write to >6000
//               selects the last bank of the file
//   NAME.rpk    an archive for a standard, paged, paged378, paged379i,
//               paged377, gromemu, paged12k, paged7, mbx, minimem, super or
//               pagedcru board
#pragma once

#include <string>
#include <vector>

#include "cart_builder.h"
#include "rpk_archive.h"

// Adds every input to the builder. *fallbackTitle is the first input's
// name without its directory, role letter and extension, for a cartridge
// whose own program list names nothing. False, with "FILE: problem" in
// *error, for an input that cannot be read or that the machine cannot hold.
bool ImportDumps(const std::vector<std::string>& inputs, cCartBuilder* builder, std::string* fallbackTitle,
                 std::string* error);

// Turns the sockets of an .rpk board into cartridge contents.
bool ImportBoard(const std::string& archive, const sRpkLayout& layout, cCartBuilder* builder,
                 std::string* error);
