// zembra-pictures: draws the program's menu pictures into a folder. The
// build runs it; its output is installed beside the help text.
#include <cstdio>
#include <string>

#include "pictures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: zembra-pictures FOLDER\n", stderr);
        return 2;
    }
    std::string error;
    if (!WritePictures(argv[1], &error)) {
        std::fprintf(stderr, "zembra-pictures: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
