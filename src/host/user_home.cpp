#include "host/user_home.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/regular_file.h"
#include "base/safe_file.h"

const char* const kShellFolders[] = {"set", "joy", "kbd", "cht", "save", "scr", "txt", nullptr};

namespace {

bool MakeFolder(const std::string& path, std::string* error)
{
    if (mkdir(path.c_str(), 0775) == 0 || errno == EEXIST)
        return true;
    *error = path + ": " + std::strerror(errno);
    return false;
}

bool Exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

void Copy(const std::string& from, const std::string& to)
{
    FILE* in = OpenRegularFile(from.c_str(), "rb");
    if (!in)
        return;
    std::vector<char> bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    bool read = !std::ferror(in);
    std::fclose(in);
    cSafeFile out;
    if (read && out.Open(to.c_str())) {
        std::fwrite(bytes.data(), 1, bytes.size(), out.File());
        out.Commit();
    }
}

// Everything below `from` that `to` lacks, folders and all. The console
// images in roms/ stay where they are: the lookup finds them there, and a
// copy would shadow a newer installed one.
void CopyMissing(const std::string& from, const std::string& to, bool top)
{
    DIR* dir = opendir(from.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || (top && name == "roms"))
            continue;
        std::string source = from + "/" + name, target = to + "/" + name;
        struct stat status;
        if (stat(source.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            std::string ignored;
            if (MakeFolder(target, &ignored))
                CopyMissing(source, target, false);
        } else if (S_ISREG(status.st_mode) && !Exists(target)) {
            Copy(source, target);
        }
    }
    closedir(dir);
}

}  // namespace

bool PrepareUserHome(const std::string& home, const std::string& data, std::string* error)
{
    if (!MakeFolder(home, error))
        return false;
    for (const char* const* folder = kShellFolders; *folder; ++folder)
        if (!MakeFolder(home + "/" + *folder, error))
            return false;
    if (!MakeFolder(home + "/cartridges", error))
        return false;
    if (!data.empty())
        CopyMissing(data, home, true);
    return true;
}
