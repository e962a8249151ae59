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

// What this start made, so that a start that cannot finish takes it all
// back, and the next one finds it missing and tries again.
class cMade {
public:
    void Add(const std::string& path) { m_Paths.push_back(path); }
    // Newest first: the files, then the folders they were in, which are
    // empty by then (a folder someone else filled meanwhile stays).
    void Undo()
    {
        for (auto path = m_Paths.rbegin(); path != m_Paths.rend(); ++path)
            std::remove(path->c_str());
        m_Paths.clear();
    }

private:
    std::vector<std::string> m_Paths;
};

bool MakeFolder(const std::string& path, cMade& made, std::string* error)
{
    if (mkdir(path.c_str(), 0775) == 0) {
        made.Add(path);
        return true;
    }
    if (errno == EEXIST)
        return true;
    *error = path + ": " + std::strerror(errno);
    return false;
}

bool Exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// A data file that cannot be read is skipped, as it always was; one that
// cannot be written fails the start.
bool Copy(const std::string& from, const std::string& to, cMade& made, std::string* error)
{
    FILE* in = OpenRegularFile(from.c_str(), "rb");
    if (!in)
        return true;
    std::vector<char> bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    bool read = !std::ferror(in);
    std::fclose(in);
    if (!read)
        return true;
    cSafeFile out;
    errno = 0;
    if (out.Open(to.c_str())) {
        std::fwrite(bytes.data(), 1, bytes.size(), out.File());
        if (out.Commit()) {
            made.Add(to);
            return true;
        }
    }
    *error = "cannot copy " + from + " to " + to + ": " + std::strerror(errno ? errno : EIO);
    return false;
}

// Everything below `from` that `to` lacks, folders and all. The console
// images in roms/ stay where they are: the lookup finds them there, and a
// copy would shadow a newer installed one.
bool CopyMissing(const std::string& from, const std::string& to, bool top, cMade& made, std::string* error)
{
    DIR* dir = opendir(from.c_str());
    if (!dir)
        return true;
    bool ok = true;
    while (ok) {
        dirent* entry = readdir(dir);
        if (!entry)
            break;
        std::string name = entry->d_name;
        if (name == "." || name == ".." || (top && name == "roms"))
            continue;
        std::string source = from + "/" + name, target = to + "/" + name;
        struct stat status;
        if (stat(source.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            ok = MakeFolder(target, made, error) && CopyMissing(source, target, false, made, error);
        else if (S_ISREG(status.st_mode) && !Exists(target))
            ok = Copy(source, target, made, error);
    }
    closedir(dir);
    return ok;
}

}  // namespace

bool PrepareUserHome(const std::string& home, const std::string& data, std::string* error)
{
    cMade made;
    bool ok = MakeFolder(home, made, error);
    for (const char* const* folder = kShellFolders; ok && *folder; ++folder)
        ok = MakeFolder(home + "/" + *folder, made, error);
    ok = ok && MakeFolder(home + "/cartridges", made, error);
    ok = ok && MakeFolder(home + "/disks", made, error);
    ok = ok && (data.empty() || CopyMissing(data, home, true, made, error));
    if (!ok)
        made.Undo();
    return ok;
}
