#include "host/program_arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/regular_file.h"
#include "disk/disk_file.h"
#include "handheld/file_list.h"
#include "handheld/screen.h"

const char kProgramUsage[] =
    "usage: zembra [--scale N] [--fullscreen] [--dsk1 IMAGE] [--dsk2 IMAGE] [--dsk3 IMAGE] [FILE]\n"
    "  FILE          a cartridge (.ctg, .rpk, NAMEC.bin ...) or a memory image (.img) to start with\n"
    "  --scale N     each screen pixel as N x N window pixels, 1 to 8 (3 unless given)\n"
    "  --fullscreen  the whole display instead of a window\n"
    "  --dskN IMAGE  a disk image (.dsk) in drive N, 1 to 3, instead of the game's own\n"
    "  --help        this text; --version the program's version\n";

namespace {

eArguments Bad(const std::string& why)
{
    std::fprintf(stderr, "zembra: %s\n%s", why.c_str(), kProgramUsage);
    return ARGUMENTS_BAD;
}

bool Readable(const char* path)
{
    FILE* file = OpenRegularFile(path, "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

}  // namespace

eArguments ParseProgramArguments(int argc, char** argv, sProgramArguments* arguments)
{
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kProgramUsage, stdout);
            return ARGUMENTS_DONE;
        }
        if (argument == "--version") {
            std::printf("zembra %s\n", SHELL_VERSION);
            return ARGUMENTS_DONE;
        }
        if (argument == "--fullscreen") {
            arguments->fullscreen = true;
        } else if (argument == "--scale") {
            if (i + 1 >= argc)
                return Bad("--scale needs a number from 1 to 8");
            std::string value = argv[++i];
            if (value.size() != 1 || value[0] < '1' || value[0] > '0' + SCREEN_SCALE_MAX)
                return Bad("--scale " + value + ": expected a number from 1 to 8");
            arguments->scale = value[0] - '0';
        } else if (argument == "--dsk1" || argument == "--dsk2" || argument == "--dsk3") {
            if (i + 1 >= argc)
                return Bad(argument + " needs a disk image");
            cDiskImage disk;
            std::string why;
            if (!LoadDiskFile(argv[i + 1], &disk, &why))
                return Bad(argument + " " + why);
            arguments->disks[argument[5] - '1'] = argv[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Bad("unknown option " + argument);
        } else if (arguments->file) {
            return Bad(argument + ": only one file can be started with (" + arguments->file + " is the first)");
        } else {
            FileType kind = loaded_kind_of(argv[i]);
            if (kind != FILE_CARTRIDGE && kind != FILE_IMAGE)
                return Bad(argument +
                           ": neither a cartridge (.ctg, .rpk, NAMEC.bin, NAME.bin ...) nor a memory image (.img)");
            // A dump family is named by a file it need not have ("NAME.bin"
            // for NAME8.bin): its load says what is missing.
            if (!Readable(argv[i]) && !(errno == ENOENT && file_type_of(argv[i]) == FILE_OTHER))
                return Bad(argument + ": cannot read it: " + OpenErrorText(errno));
            arguments->file = argv[i];
        }
    }
    return ARGUMENTS_RUN;
}
