#include <dirent.h>
#include <sys/stat.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cartimport/cartridge_import.h"
#include "games/games.h"
#include "games/shell_hooks.h"
#include "handheld/file_list.h"

namespace {

std::string import_problem;
std::vector<std::string> import_notes;

// The dumps in `directory` whose cartridge is `family`, in name order.
std::vector<std::string> family_dumps(const std::string& directory, const std::string& family)
{
    std::vector<std::string> dumps;
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return dumps;
    while (const dirent* entry = readdir(dir)) {
        std::string name_family;
        if (entry->d_name[0] == '.' || !dump_family_of(entry->d_name, &name_family) || name_family != family)
            continue;
        std::string path = directory + "/" + entry->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            dumps.push_back(path);
    }
    closedir(dir);
    std::sort(dumps.begin(), dumps.end());
    return dumps;
}

bool ends_with(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

}  // namespace

std::string cartridge_listing_path(const char* path)
{
    const std::string whole(path);
    const size_t slash = whole.rfind('/');
    const size_t at = slash == std::string::npos ? 0 : slash + 1;
    std::string family;
    if (!dump_family_of(whole.c_str() + at, &family))
        return whole;
    return whole.substr(0, at) + family + ".bin";
}

const std::string& cartridge_import_problem()
{
    return import_problem;
}

const std::vector<std::string>& cartridge_import_notes()
{
    return import_notes;
}

int load_cartridge_file(const char* path)
{
    import_problem.clear();
    import_notes.clear();
    const std::string whole(path);
    const size_t slash = whole.rfind('/');
    const std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    std::vector<std::string> inputs;
    if (is_rpk_archive(name.c_str())) {
        inputs.push_back(whole);
    } else if (ends_with(name, ".bin")) {
        const std::string directory = slash == std::string::npos ? "." : whole.substr(0, slash);
        inputs = family_dumps(directory, name.substr(0, name.size() - 4));
        if (inputs.empty()) {
            import_problem = whole + ": no dumps of this name (NAMEC.bin, NAMED.bin, NAMEG.bin, NAME8.bin, NAME9.bin)";
            return 1;
        }
    } else {
        return shell_hooks.load_cartridge(path);
    }
    std::unique_ptr<cCartridge> cartridge = ImportCartridge(inputs, &import_problem, &import_notes);
    if (!cartridge)
        return 1;
    // Named after the entry, so the battery file is ./NAME.ram as for NAME.ctg.
    cartridge->SetFileName(path);
    return shell_hooks.insert_cartridge(cartridge.release());
}
