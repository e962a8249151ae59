// A program's last line against running out of memory: nothing in the
// system throws, but an allocation can fail. Whatever was being written is
// discarded by its safe file, and the program ends with a message and
// status 1 instead of an abort.
#pragma once

#include <cstdio>
#include <new>

template <typename Body>
int ExitOnOutOfMemory(const char* program, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", program);
        return 1;
    }
}
