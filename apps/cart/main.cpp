// zembra-cart: builds, lists and imports cartridge images (.ctg).
//
//   zembra-cart info FILE.ctg
//   zembra-cart build -o OUT.ctg [--title T] [--rom ADDR:FILE[,FILE...]] [--grom ADDR:FILE]
//                     [--ram PAGE] [--battery PAGE]
//   zembra-cart import -o OUT.ctg INPUT...
//   zembra-cart console -o ti-994a.ctg --rom ROM.bin --grom GROM.bin
//   zembra-cart speech -o spchrom.bin cd2325a.u2a cd2326a.u2b
//   zembra-cart disk new|dir|add|extract IMAGE.dsk ...
//
// A failed command writes nothing; the image is written beside its target
// first and renamed into place.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cart_command.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out, err;
    int status = RunCartTool(args, &out, &err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    // A listing that did not reach its reader is a failure too (a full disk, a closed pipe).
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zembra-cart: cannot write to standard output: %s\n", std::strerror(errno));
        return status ? status : 1;
    }
    return status;
}
