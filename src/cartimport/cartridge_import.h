// The cartridge that a user's dumps or .rpk archive make, put together in
// memory for the program to insert, with no image file written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/cartridge.h"

// The inputs as `zembra-cart import` takes them (NAMEC/D/G/8/9.bin dumps, or
// one .rpk archive), titled by the cartridge's own program list, else by the
// first input's name. Null, with "FILE: problem" in *error, for inputs that
// cannot be read or that the machine cannot hold. The cartridge has no file
// name yet: the caller names it, which names its battery file. *notes, when
// given, gets what the import took otherwise than the files say.
std::unique_ptr<cCartridge> ImportCartridge(const std::vector<std::string>& inputs, std::string* error,
                                            std::vector<std::string>* notes = nullptr);
