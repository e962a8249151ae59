#include "base/safe_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> NextNumber{0};

// The directory holding path, for syncing the rename.
std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

}  // namespace

cSafeFile::~cSafeFile()
{
    Discard();
}

bool cSafeFile::Open(const char* target)
{
    Discard();
    if (!target || !*target)
        return false;

    // O_EXCL with our own numbering rather than mkstemp, so that the kernel
    // applies the umask to the new file's mode as it would for fopen.
    int fd = -1;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[32];
        unsigned n = NextNumber.fetch_add(1) + unsigned(getpid()) * 7919u;
        snprintf(suffix, sizeof suffix, ".tmp-%06u", n % 1000000u);
        temporary = std::string(target) + suffix;
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    struct stat existing;
    if (stat(target, &existing) == 0 && S_ISREG(existing.st_mode))
        fchmod(fd, existing.st_mode & 07777);

    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    m_File = file;
    m_Target = target;
    m_Temporary = temporary;
    return true;
}

bool cSafeFile::Commit()
{
    if (!m_File)
        return false;
    FILE* file = m_File;
    m_File = nullptr;
    bool ok = fflush(file) == 0 && !ferror(file);
    ok = ok && fsync(fileno(file)) == 0;
    ok = (fclose(file) == 0) && ok;
    ok = ok && rename(m_Temporary.c_str(), m_Target.c_str()) == 0;
    if (!ok) {
        unlink(m_Temporary.c_str());
        m_Temporary.clear();
        return false;
    }
    m_Temporary.clear();

    // Make the rename itself durable; a failure here loses nothing.
    int dir = open(DirectoryOf(m_Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void cSafeFile::Discard()
{
    if (m_File) {
        fclose(m_File);
        m_File = nullptr;
    }
    if (!m_Temporary.empty()) {
        unlink(m_Temporary.c_str());
        m_Temporary.clear();
    }
}
