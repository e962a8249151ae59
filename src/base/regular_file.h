// Reading only what is a file. A named pipe (FIFO) holds whoever opens it for
// reading until some writer comes, and a device may never end, so every file
// the programs read is checked to be a regular file (symbolic links
// followed) before it is opened.
#pragma once

#include <cstdio>

// True for a regular file. Otherwise false with errno set: stat's own reason
// when there is nothing there, EISDIR for a directory, EINVAL for anything
// else (a FIFO, a device, a socket).
bool IsRegularFile(const char* path);

// fopen for reading (mode "r" or "rb"), refusing what is not a regular file
// as IsRegularFile does: checked before the open, and again on what was
// opened (without waiting on it), so a file swapped for a FIFO in between is
// refused too. Null with errno set when refused or when fopen would fail.
FILE* OpenRegularFile(const char* path, const char* mode = "rb");

// strerror, with "not a regular file" for the EINVAL of the two above.
const char* OpenErrorText(int error);
