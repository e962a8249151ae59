#include "host/file_lookup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// Opens and closes the file at once. A directory opens too on Linux, but it
// is no data file.
bool Readable(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat status;
    bool isFile = fstat(fileno(file), &status) == 0 && !S_ISDIR(status.st_mode);
    fclose(file);
    return isFile;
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

const char* FindFile(const char* name, const char* subdirectory,
                     const std::function<bool(const std::string& path)>& accept)
{
    if (!name || !*name)
        return nullptr;
    std::string file(name);
    auto take = [&](const std::string& probe, const std::string& result) {
        return Readable(probe) && accept(result);
    };
    if (file[0] == kSeparator)
        return take(file, file) ? Result(file) : nullptr;

    if (take(Join(".", file), file))
        return Result(file);
    std::string relative = subdirectory ? Join(subdirectory, file) : file;
    if (take(Join(".", relative), relative))
        return Result(relative);
    std::string candidate = Join(UserDirectory(), relative);
    if (take(candidate, candidate))
        return Result(candidate);
    if (*DataDirectory()) {
        candidate = Join(DataDirectory(), relative);
        if (take(candidate, candidate))
            return Result(candidate);
    }
    candidate = Join(kSystemDirectory, relative);
    if (take(candidate, candidate))
        return Result(candidate);
    return nullptr;
}

const char* FindFile(const char* name, const char* subdirectory)
{
    return FindFile(name, subdirectory, [](const std::string&) { return true; });
}
