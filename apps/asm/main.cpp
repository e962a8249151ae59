// zembra-asm: assembles a TMS9900 source file into a memory image.
//
//   zembra-asm SOURCE [-o OUT.bin] [--base ADDR] [-L LISTING] [-S SYMBOLS]
//
// Nothing is written when the source has errors; every file is written
// beside its target first and renamed into place, so a failed run never
// leaves a half-written file behind.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


#include "assembler.h"
#include "base/out_of_memory.h"
#include "base/safe_file.h"

namespace {

const char kUsage[] =
    "usage: zembra-asm SOURCE [-o OUT.bin] [--base ADDR] [-L LISTING] [-S SYMBOLS]\n"
    "  -o FILE      the memory image (default: SOURCE with the extension .bin)\n"
    "  --base ADDR  address of the image's first byte (>6000, 0x6000 or decimal);\n"
    "               default: the lowest assembled address\n"
    "  -L FILE      write a listing (line, address, words, source)\n"
    "  -S FILE      write the symbol table\n";

bool ParseAddress(const std::string& text, int* value)
{
    std::string digits = text;
    int radix = 10;
    if (!digits.empty() && digits[0] == '>') {
        digits.erase(0, 1);
        radix = 16;
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.erase(0, 2);
        radix = 16;
    }
    if (digits.empty() || digits.size() > 5)
        return false;
    char* end = nullptr;
    long v = std::strtol(digits.c_str(), &end, radix);
    if (*end != '\0' || v < 0 || v > 0xFFFF || !std::isxdigit(static_cast<unsigned char>(digits[0])))
        return false;
    *value = static_cast<int>(v);
    return true;
}

// Writes data to path through a temporary file beside it.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error)
{
    cSafeFile out;
    errno = 0;
    if (!out.Open(path.c_str()) || (size && std::fwrite(data, 1, size, out.File()) != size) || !out.Commit()) {
        *error = errno ? std::strerror(errno) : "write failed";
        return false;
    }
    return true;
}

bool Write(const std::string& path, const void* data, size_t size)
{
    std::string error;
    if (WriteFileAtomically(path, data, size, &error))
        return true;
    std::fprintf(stderr, "zembra-asm: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
}

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "zembra-asm: %s\n%s", message.c_str(), kUsage);
    return 2;
}

int AssemblerMain(int argc, char** argv)
{
    std::string source, output, listing, symbols;
    sAsmOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&](std::string* value) {
            if (i + 1 >= argc)
                return false;
            *value = argv[++i];
            return true;
        };
        std::string value;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "-o") {
            if (!next(&output)) return UsageError("-o needs a file name");
        } else if (arg == "-L") {
            if (!next(&listing)) return UsageError("-L needs a file name");
        } else if (arg == "-S") {
            if (!next(&symbols)) return UsageError("-S needs a file name");
        } else if (arg == "--base" || arg.compare(0, 7, "--base=") == 0) {
            if (arg == "--base" ? !next(&value) : (value = arg.substr(7), false))
                return UsageError("--base needs an address");
            if (!ParseAddress(value, &options.base))
                return UsageError("bad address for --base: " + value);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg);
        } else if (source.empty()) {
            source = arg;
        } else {
            return UsageError("more than one source file: " + arg);
        }
    }
    if (source.empty())
        return UsageError("no source file");
    if (output.empty()) {
        size_t slash = source.find_last_of('/');
        size_t dot = source.find_last_of('.');
        output = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                     ? source.substr(0, dot) + ".bin"
                     : source + ".bin";
    }
    if (output == source || listing == source || symbols == source)
        return UsageError("an output file would replace the source " + source);

    cAssembler assembler;
    sAsmResult result;
    if (!assembler.Assemble(source, options, &result)) {
        for (const std::string& error : result.errors)
            std::fprintf(stderr, "%s\n", error.c_str());
        std::fprintf(stderr, "zembra-asm: %zu error%s, nothing written\n", result.errors.size(),
                     result.errors.size() == 1 ? "" : "s");
        return 1;
    }
    if (!Write(output, result.image.data(), result.image.size()))
        return 1;
    if (!listing.empty() && !Write(listing, result.listing.data(), result.listing.size()))
        return 1;
    if (!symbols.empty() && !Write(symbols, result.symbolTable.data(), result.symbolTable.size()))
        return 1;
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    return ExitOnOutOfMemory("zembra-asm", [&] { return AssemblerMain(argc, argv); });
}
