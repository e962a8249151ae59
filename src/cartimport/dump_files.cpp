#include "dump_files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

bool ends_with_any_case(const char* name, const char* tail)
{
    const size_t length = std::strlen(name), n = std::strlen(tail);
    return length >= n && strcasecmp(name + length - n, tail) == 0;
}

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

}  // namespace

bool dump_family_of(const char* name, std::string* family)
{
    if (!ends_with_any_case(name, ".bin"))
        return false;
    const size_t length = std::strlen(name);
    if (length < 5 || !std::strchr("cdg89CDG", name[length - 5]))
        return false;
    const size_t kept = length > 5 ? length - 5 : length - 4;
    family->assign(name, kept);
    return true;
}

bool is_rpk_archive(const char* name)
{
    return ends_with_any_case(name, ".rpk");
}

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

bool cartridge_import_inputs(const char* path, std::vector<std::string>* inputs, std::string* problem)
{
    inputs->clear();
    const std::string whole(path);
    const size_t slash = whole.rfind('/');
    const std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    if (is_rpk_archive(name.c_str())) {
        inputs->push_back(whole);
        return true;
    }
    if (!ends_with_any_case(name.c_str(), ".bin"))
        return false;
    const std::string directory = slash == std::string::npos ? "." : whole.substr(0, slash);
    *inputs = family_dumps(directory, name.substr(0, name.size() - 4));
    if (inputs->empty())
        *problem = whole + ": no dumps of this name (NAMEC.bin, NAMED.bin, NAMEG.bin, NAME8.bin, NAME9.bin)";
    return true;
}
