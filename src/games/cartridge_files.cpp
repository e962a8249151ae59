#include <string>
#include <vector>

#include "cartimport/cartridge_import.h"
#include "cartimport/dump_files.h"
#include "games/games.h"
#include "games/shell_hooks.h"
#include "handheld/file_list.h"

namespace {

std::string import_problem;

}  // namespace

const std::string& cartridge_import_problem()
{
    return import_problem;
}

int load_cartridge_file(const char* path)
{
    import_problem.clear();
    std::vector<std::string> inputs;
    if (!cartridge_import_inputs(path, &inputs, &import_problem))
        return shell_hooks.load_cartridge(path);
    if (inputs.empty())
        return 1;
    std::unique_ptr<cCartridge> cartridge = ImportCartridge(inputs, &import_problem);
    if (!cartridge)
        return 1;
    // Named after the entry, so the battery file is ./NAME.ram as for NAME.ctg.
    cartridge->SetFileName(path);
    return shell_hooks.insert_cartridge(cartridge.release());
}
