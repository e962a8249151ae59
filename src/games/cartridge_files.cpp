#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "cartimport/cartridge_import.h"
#include "cartimport/dump_files.h"
#include "core/memory_image.h"
#include "games/games.h"
#include "games/shell_hooks.h"
#include "handheld/file_list.h"

namespace {

// The folder, below the working directory, where the cartridges are kept.
constexpr const char* CARTRIDGE_FOLDER = "cartridges";

std::vector<std::string> import_notes;

std::string load_problem;

// A cartridge file read as the requester lists it, not yet in the console:
// a .ctg image, an .rpk archive or a dump family ("DIR/NAME.bin"). Null,
// with "FILE: problem" in *why, for one that does not load.
std::unique_ptr<cCartridge> read_cartridge(const std::string& path, std::string* why)
{
    std::vector<std::string> inputs;
    if (cartridge_import_inputs(path.c_str(), &inputs, why))
        return inputs.empty() ? nullptr : ImportCartridge(inputs, why);
    auto cartridge = std::make_unique<cCartridge>();
    const bool loaded = cartridge->LoadImage(path.c_str());
    // Not the game yet: nothing is written to its battery file.
    cartridge->SetFileName(nullptr);
    if (!loaded) {
        *why = cartridge->GetLoadError();
        return nullptr;
    }
    return cartridge;
}

// The cartridges kept in `directory`, as the requester lists them.
std::vector<std::string> cartridges_in(const std::string& directory)
{
    std::vector<std::string> found;
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string path = directory + "/" + entry->d_name;
        if (entry->d_name[0] == '.' || loaded_kind_of(entry->d_name) != FILE_CARTRIDGE || !IsRegularFile(path.c_str()))
            continue;
        const std::string listed = cartridge_listing_path(path.c_str());
        if (std::find(found.begin(), found.end(), listed) == found.end())
            found.push_back(listed);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

bool owns(const MemoryImageOwner& owner, const cCartridge& cartridge)
{
    const char* title = cartridge.GetTitle() ? cartridge.GetTitle() : "";
    return strcasecmp(owner.title.c_str(), title) == 0 && (!owner.hasCrc || owner.crc == cartridge.RomChecksum());
}

}  // namespace

const std::string& game_load_problem()
{
    return load_problem;
}

const std::vector<std::string>& cartridge_import_notes()
{
    return import_notes;
}

int load_cartridge_file(const char* path)
{
    load_problem.clear();
    import_notes.clear();
    std::vector<std::string> inputs;
    if (!cartridge_import_inputs(path, &inputs, &load_problem))
        return shell_hooks.load_cartridge(path, &load_problem);
    std::unique_ptr<cCartridge> cartridge = inputs.empty() ? nullptr : ImportCartridge(inputs, &load_problem, &import_notes);
    if (!cartridge)
        return 1;
    // Named after the entry, so the battery file is ./NAME.ram as for NAME.ctg.
    cartridge->SetFileName(cartridge_listing_path(path).c_str());
    if (shell_hooks.insert_cartridge(cartridge.release()) != 0) {
        load_problem = std::string(path) + ": the console does not take it";
        return 1;
    }
    return 0;
}

int load_image_file(const char* path, std::string* cartridge_path)
{
    load_problem.clear();
    cartridge_path->clear();
    std::string why;
    if (shell_hooks.load_memory_image(path, &why) == 0)
        return 0;
    load_problem = std::string(path) + ": " + why;
    // An image of another cartridge than the one that is in brings its own,
    // found by title and ROM among the cartridges kept.
    MemoryImageOwner owner;
    std::string unread;
    const cCartridge* inserted = shell_hooks.inserted_cartridge();
    if (!ReadMemoryImageOwner(path, &owner, &unread) || owner.title.empty() || (inserted && owns(owner, *inserted)))
        return 1;
    for (const std::string& candidate : cartridges_in(CARTRIDGE_FOLDER)) {
        std::string skipped;
        std::unique_ptr<cCartridge> cartridge = read_cartridge(candidate, &skipped);
        if (!cartridge || !owns(owner, *cartridge))
            continue;
        // Inserted as the requester would insert it, then the state over it.
        cartridge.reset();
        if (load_cartridge_file(candidate.c_str()) != 0)
            return 1;
        *cartridge_path = candidate;
        if (shell_hooks.load_memory_image(path, &why) != 0) {
            load_problem = std::string(path) + ": " + why;
            return 1;
        }
        return 0;
    }
    load_problem = std::string(path) + ": it was saved with the cartridge \"" + owner.title +
                   "\", which is not among the cartridges in " + CARTRIDGE_FOLDER + "/";
    return 1;
}
