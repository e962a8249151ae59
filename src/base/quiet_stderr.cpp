#include "base/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

cQuietStderr::cQuietStderr() : m_Saved(-1)
{
    std::fflush(stderr);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    m_Saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (m_Saved >= 0)
        dup2(null, STDERR_FILENO);
    close(null);
}

cQuietStderr::~cQuietStderr()
{
    if (m_Saved < 0)
        return;
    std::fflush(stderr);
    dup2(m_Saved, STDERR_FILENO);
    close(m_Saved);
}
