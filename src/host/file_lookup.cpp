#include "host/file_lookup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "handheld/data_files.h"

// A packaged build may name another system directory.
#ifndef ZEMBRA_SYSTEM_DIR
#define ZEMBRA_SYSTEM_DIR "/opt/zembra"
#endif

namespace {

constexpr char kSeparator = '/';
constexpr char kSystemDirectory[] = ZEMBRA_SYSTEM_DIR;

std::string PerUserDirectory;
bool PerUserDirectoryReady = false;
std::string LastResult;

std::string Join(const std::string& left, const std::string& right)
{
    return left + kSeparator + right;
}

const char* Result(std::string path)
{
    LastResult = std::move(path);  // path may have been built from the last result
    return LastResult.c_str();
}

}  // namespace

void InitUserDirectory()
{
    const char* home = getenv("HOME");
    PerUserDirectory = Join(home && *home ? home : ".", ".zembra");
    mkdir(PerUserDirectory.c_str(), 0775);
    PerUserDirectoryReady = true;
}

const char* UserDirectory()
{
    if (!PerUserDirectoryReady)
        InitUserDirectory();
    return PerUserDirectory.c_str();
}

const char* DataDirectory()
{
    static const std::string directory = [] {
        char program[4096];
        ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
        if (length <= 0)
            return std::string();
        std::string path(program, size_t(length));
        size_t slash = path.rfind(kSeparator);
        if (slash == std::string::npos)
            return std::string();
        std::string data = path.substr(0, slash) + "/../share/zembra";
        struct stat status;
        return stat(data.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? data : std::string();
    }();
    return directory.c_str();
}

std::vector<std::string> DataDirectories()
{
    std::vector<std::string> directories = {".", UserDirectory()};
    if (*DataDirectory())
        directories.push_back(DataDirectory());
    directories.push_back(kSystemDirectory);
    return directories;
}

const char* FindFile(const char* name, const char* subdirectory,
                     const std::function<bool(const std::string& path)>& accept)
{
    if (!name || !*name)
        return nullptr;
    std::string file(name);
    auto take = [&](const std::string& probe, const std::string& result) {
        return is_readable_file(probe) && accept(result);
    };
    if (file[0] == kSeparator)
        return take(file, file) ? Result(file) : nullptr;

    if (take(Join(".", file), file))
        return Result(file);
    std::string relative = subdirectory ? Join(subdirectory, file) : file;
    for (const std::string& directory : DataDirectories()) {
        std::string candidate = Join(directory, relative);
        std::string result = directory == "." ? relative : candidate;
        if (take(candidate, result))
            return Result(result);
    }
    return nullptr;
}

const char* FindFile(const char* name, const char* subdirectory)
{
    return FindFile(name, subdirectory, [](const std::string&) { return true; });
}
