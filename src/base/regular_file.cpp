#include "base/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsRegular(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
        return true;
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return false;
}

}  // namespace

bool IsRegularFile(const char* path)
{
    struct stat status;
    return path && stat(path, &status) == 0 && IsRegular(status);
}

FILE* OpenRegularFile(const char* path, const char* mode)
{
    if (!IsRegularFile(path))
        return nullptr;
    // Without O_NONBLOCK the open itself would wait on a FIFO put there
    // since the check.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // What was opened is checked again, then read as any file is, waiting.
    struct stat status;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !IsRegular(status) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int cause = errno;
        close(fd);
        errno = cause;
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    if (!file) {
        int cause = errno;
        close(fd);
        errno = cause;
    }
    return file;
}

const char* OpenErrorText(int error)
{
    return error == EINVAL ? "not a regular file" : std::strerror(error);
}
