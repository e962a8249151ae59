// The desktop program's command line: zembra [--scale N] [--fullscreen] [FILE].
// The handheld build takes no arguments at all.
#pragma once

struct sProgramArguments {
    int scale = 3;             // window pixels per screen pixel
    bool fullscreen = false;
    const char* file = nullptr;  // a cartridge (.ctg) or memory image (.img) to start with
};

enum eArguments {
    ARGUMENTS_RUN,   // start the program with these
    ARGUMENTS_DONE,  // --help or --version printed to the standard output
    ARGUMENTS_BAD,   // the bad argument named on the error stream
};

eArguments ParseProgramArguments(int argc, char** argv, sProgramArguments* arguments);

extern const char kProgramUsage[];
