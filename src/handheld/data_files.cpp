#include "handheld/data_files.h"

#include <cstdio>
#include <sys/stat.h>

#include "base/regular_file.h"

namespace {

std::vector<std::string> directories = {"."};

}  // namespace

bool is_readable_file(const std::string& path)
{
    FILE* file = OpenRegularFile(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat status;
    const bool is_file = fstat(fileno(file), &status) == 0 && !S_ISDIR(status.st_mode);
    std::fclose(file);
    return is_file;
}

void set_data_directories(std::vector<std::string> list)
{
    directories = list.empty() ? std::vector<std::string>{"."} : std::move(list);
}

const std::vector<std::string>& data_directories() { return directories; }

std::string find_data_file(const char* name)
{
    for (const std::string& directory : directories) {
        std::string path = directory + "/" + name;
        if (is_readable_file(path))
            return path;
    }
    return "";
}
