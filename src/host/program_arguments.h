// The desktop program's command line:
// zembra [--scale N] [--fullscreen] [--dsk1 IMAGE] [--dsk2 IMAGE] [--dsk3 IMAGE] [FILE].
// The handheld build takes no arguments at all.
#pragma once

struct sProgramArguments {
    int scale = 3;             // window pixels per screen pixel
    bool fullscreen = false;
    const char* file = nullptr;  // a cartridge (.ctg) or memory image (.img) to start with
    const char* disks[3] = {};   // disk images for DSK1-DSK3, checked to be disks
};

enum eArguments {
    ARGUMENTS_RUN,   // start the program with these
    ARGUMENTS_DONE,  // --help or --version printed to the standard output
    ARGUMENTS_BAD,   // the bad argument named on the error stream
};

eArguments ParseProgramArguments(int argc, char** argv, sProgramArguments* arguments);

extern const char kProgramUsage[];
