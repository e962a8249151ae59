#include "cartimport/dump_files.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "base/regular_file.h"

namespace {

bool ends_with_any_case(const char* name, const char* tail)
{
    const size_t length = std::strlen(name), n = std::strlen(tail);
    return length >= n && strcasecmp(name + length - n, tail) == 0;
}

std::string directory_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
        if (IsRegularFile(path.c_str()))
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
    if (length < 5)
        return false;
    // Without a role letter the dump is the cartridge's ROM alone.
    const bool role = std::strchr("cdg89CDG", name[length - 5]) != nullptr;
    const size_t kept = role && length > 5 ? length - 5 : length - 4;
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
    std::string family;
    // A name that is no file is taken as it stands: it may be a family's.
    if (!IsRegularFile(whole.c_str()) || !dump_family_of(name_of(whole).c_str(), &family))
        return whole;
    return whole.substr(0, whole.size() - name_of(whole).size()) + family + ".bin";
}

std::vector<std::string> cartridge_family_files(const char* path)
{
    const std::string listed = cartridge_listing_path(path);
    const std::string name = name_of(listed);
    if (ends_with_any_case(name.c_str(), ".bin"))
        return family_dumps(directory_of(listed), name.substr(0, name.size() - 4));
    return IsRegularFile(listed.c_str()) ? std::vector<std::string>{listed} : std::vector<std::string>{};
}

bool cartridge_import_inputs(const char* path, std::vector<std::string>* inputs, std::string* problem)
{
    inputs->clear();
    const std::string name = name_of(path);
    if (is_rpk_archive(name.c_str())) {
        inputs->push_back(path);
        return true;
    }
    if (!ends_with_any_case(name.c_str(), ".bin"))
        return false;
    *inputs = cartridge_family_files(path);
    if (inputs->empty())
        *problem = std::string(path) +
                   ": no dumps of this name (NAMEC.bin, NAMED.bin, NAMEG.bin, NAME8.bin, NAME9.bin, NAME.bin)";
    return true;
}
