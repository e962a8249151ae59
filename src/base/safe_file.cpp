#include "base/safe_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> NextNumber{0};
std::atomic<bool> NamedOnly{false};

constexpr char kTemporaryMark[] = ".tmp-";
constexpr size_t kTemporaryDigits = 6;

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

std::string BaseOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<target>.tmp-NNNNNN", numbered differently in every process and call.
std::string TemporaryName(const std::string& target)
{
    char suffix[32];
    unsigned n = NextNumber.fetch_add(1) + unsigned(getpid()) * 7919u;
    snprintf(suffix, sizeof suffix, "%s%06u", kTemporaryMark, n % 1000000u);
    return target + suffix;
}

bool IsTemporaryOf(const char* name, const std::string& base)
{
    size_t mark = sizeof kTemporaryMark - 1;
    if (strncmp(name, base.c_str(), base.size()) != 0 || strncmp(name + base.size(), kTemporaryMark, mark) != 0)
        return false;
    const char* digits = name + base.size() + mark;
    for (size_t i = 0; i < kTemporaryDigits; ++i)
        if (digits[i] < '0' || digits[i] > '9')
            return false;
    return digits[kTemporaryDigits] == '\0';
}

// "<name>.tmp-NNNNNN" for any name.
bool IsTemporary(const char* name)
{
    size_t length = strlen(name), mark = sizeof kTemporaryMark - 1;
    if (length <= mark + kTemporaryDigits)
        return false;
    size_t base = length - mark - kTemporaryDigits;
    return IsTemporaryOf(name, std::string(name, base));
}

// Removes the entry of dir when it is a regular file that no writer holds.
bool RemoveUnheld(DIR* dir, const char* name, time_t before)
{
    int fd = openat(dirfd(dir), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool removed = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_mtime < before &&
                   flock(fd, LOCK_EX | LOCK_NB) == 0 && unlinkat(dirfd(dir), name, 0) == 0;
    close(fd);
    return removed;
}

// Every writer holds a lock on its temporary file for as long as it lives,
// so a temporary file of the target that nobody holds is left over from a
// writer that died (a crash, a kill, a power cut) and can go.
void RemoveStaleTemporaries(const std::string& target)
{
    std::string directory = DirectoryOf(target), base = BaseOf(target);
    int saved = errno;
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        if (IsTemporaryOf(entry->d_name, base))
            RemoveUnheld(dir, entry->d_name, std::numeric_limits<time_t>::max());
    }
    closedir(dir);
    errno = saved;
}

// A file without a name in the target's directory; it appears only when it
// is complete. -1 with errno EOPNOTSUPP where the file system cannot.
int OpenUnnamed(const std::string& target)
{
#ifdef O_TMPFILE
    if (NamedOnly || access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    int fd = open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EISDIR || errno == EINVAL))
        errno = EOPNOTSUPP;  // a kernel or file system without O_TMPFILE
    return fd;
#else
    (void)target;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// A named temporary file beside the target, locked; O_EXCL with our own
// numbering rather than mkstemp, so that the kernel applies the umask to the
// new file's mode as it would for fopen.
int OpenNamed(const std::string& target, std::string* temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(target);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return -1;
        if (fd < 0)
            continue;
        // Another writer's clean-up may have taken the file between its
        // creation and the lock: then the name is no longer ours.
        struct stat mine, named;
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &mine) == 0 && stat(name.c_str(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
            *temporary = name;
            return fd;
        }
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file fd a temporary name beside the target.
bool LinkUnnamed(int fd, const std::string& target, std::string* temporary)
{
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(target);
        if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            *temporary = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

}  // namespace

int cSafeFile::RemoveStrays(const char* directory, time_t before)
{
    int saved = errno, removed = 0;
    if (DIR* dir = opendir(directory && *directory ? directory : ".")) {
        while (dirent* entry = readdir(dir))
            if (IsTemporary(entry->d_name) && RemoveUnheld(dir, entry->d_name, before))
                ++removed;
        closedir(dir);
    }
    errno = saved;
    return removed;
}

void cSafeFile::UseNamedTemporaries(bool on)
{
    NamedOnly = on;
}

cSafeFile::~cSafeFile()
{
    Discard();
}

bool cSafeFile::Open(const char* target)
{
    Discard();
    if (!target || !*target) {
        errno = EINVAL;
        return false;
    }
    RemoveStaleTemporaries(target);

    std::string temporary;
    int fd = OpenUnnamed(target);
    if (fd < 0 && errno == EOPNOTSUPP)
        fd = OpenNamed(target, &temporary);
    if (fd < 0)
        return false;
    // Held until the file is renamed into place or removed: the mark of a
    // temporary file that is still being written.
    if (temporary.empty())
        flock(fd, LOCK_EX);

    struct stat existing;
    if (stat(target, &existing) == 0 && S_ISREG(existing.st_mode))
        fchmod(fd, existing.st_mode & 07777);

    FILE* file = fdopen(fd, "wb");
    if (!file) {
        int cause = errno;
        if (!temporary.empty())
            unlink(temporary.c_str());
        close(fd);
        errno = cause;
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
    int cause = 0;
    bool ok = fflush(file) == 0 && !ferror(file);
    ok = ok && fsync(fileno(file)) == 0;
    ok = ok && (!m_Temporary.empty() || LinkUnnamed(fileno(file), m_Target, &m_Temporary));
    ok = ok && rename(m_Temporary.c_str(), m_Target.c_str()) == 0;
    if (!ok) {
        cause = errno ? errno : EIO;
        if (!m_Temporary.empty())
            unlink(m_Temporary.c_str());
    }
    m_Temporary.clear();
    // Closed after the rename, so the lock lasts until the name is the
    // target's; the data was synced before, so closing can lose nothing.
    fclose(file);
    if (!ok) {
        errno = cause;
        return false;
    }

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
    if (!m_Temporary.empty()) {
        unlink(m_Temporary.c_str());
        m_Temporary.clear();
    }
    if (m_File) {
        fclose(m_File);
        m_File = nullptr;
    }
}
