#include "cart_command.h"

#include <cstring>
#include <new>
#include <utility>

#include "cart_builder.h"
#include "cart_disk.h"
#include "cart_console.h"
#include "cart_import.h"
#include "cart_speech.h"
#include "cart_text.h"

const char kCartUsage[] =
    "usage: zembra-cart info FILE.ctg\n"
    "       zembra-cart build -o OUT.ctg [--title T] [--rom ADDR:FILE[,FILE...]]... [--grom ADDR:FILE]...\n"
    "                         [--ram PAGE]... [--battery PAGE]...\n"
    "       zembra-cart import -o OUT.ctg [--title T] INPUT...\n"
    "       zembra-cart console -o OUT.ctg (--rom ROM.bin | --rom-hb HB.bin --rom-lb LB.bin)\n"
    "                           --grom GROM.bin [--grom GROM1.bin --grom GROM2.bin] [--no-expansion]\n"
    "       zembra-cart speech -o spchrom.bin cd2325a.u2a cd2326a.u2b\n"
    "       zembra-cart disk new|dir|add|extract ... (zembra-cart disk help)\n"
    "\n"
    "info     lists a cartridge image: title, header word, board, regions, banks, battery file\n"
    "build    makes an image from raw binaries: ROM at a CPU address (several files are\n"
    "         the banks of a bank-switched page pair), GROM from a GROM address, RAM or\n"
    "         battery-backed RAM pages\n"
    "import   makes an image from NAMEC.bin, NAMED.bin, NAMEG.bin, NAME8.bin, NAME9.bin\n"
    "         dumps or one .rpk archive (standard, paged, paged378, paged379i, paged377,\n"
    "         gromemu, paged12k, paged7, mbx, minimem, super, pagedcru boards)\n"
    "console  makes the console image (ti-994a.ctg) from dumps of the console ROM and\n"
    "         GROMs 0-2, with the 32 KiB memory expansion unless --no-expansion\n"
    "speech   makes the speech ROM (spchrom.bin) from the two 16 KiB speech ROM chips as\n"
    "         MAME keeps them, first chip first: joins them and turns each byte round\n"
    "\n"
    "ADDR is >6000, 0x6000 or decimal; PAGE is a page number 0-15 or its address (>7000).\n"
    "Without --title the title is the cartridge's own program name, else the file name.\n";

namespace {

enum { kDone = 0, kFailed = 1, kUsage = 2 };

struct sOptionKind {
    const char* name;
    bool        value;
};

struct sCommandLine {
    std::vector<std::pair<std::string, std::string>> options;  // in order
    std::vector<std::string> positional;

    std::vector<std::string> All(const std::string& name) const
    {
        std::vector<std::string> values;
        for (const auto& option : options)
            if (option.first == name)
                values.push_back(option.second);
        return values;
    }
    std::string One(const std::string& name) const
    {
        std::vector<std::string> values = All(name);
        return values.empty() ? std::string() : values[0];
    }
    bool Has(const std::string& name) const { return !All(name).empty(); }
};

class cTool {
public:
    cTool(std::string* out, std::string* err) : m_Out(*out), m_Err(*err) {}

    int Run(const std::vector<std::string>& args);

private:
    int Usage(const std::string& message)
    {
        m_Err += "zembra-cart: " + message + "\n" + kCartUsage;
        return kUsage;
    }
    int Failure(const std::string& message)
    {
        m_Err += "zembra-cart: " + message + "\n";
        return kFailed;
    }
    bool Parse(const std::vector<std::string>& args, const std::vector<sOptionKind>& kinds,
               sCommandLine* line, std::string* error);
    // Checks -o and --title; false after reporting a usage error.
    bool OutputAndTitle(const sCommandLine& line, const std::vector<std::string>& inputs, int* status);
    int Save(cCartBuilder& builder, const sCommandLine& line, const std::string& fallbackTitle);

    int Info(const std::vector<std::string>& args);
    int Build(const std::vector<std::string>& args);
    int Import(const std::vector<std::string>& args);
    int Console(const std::vector<std::string>& args);
    int Speech(const std::vector<std::string>& args);

    std::string& m_Out;
    std::string& m_Err;
};

bool cTool::Parse(const std::vector<std::string>& args, const std::vector<sOptionKind>& kinds,
                  sCommandLine* line, std::string* error)
{
    bool optionsEnd = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            line->positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        std::string name = arg, value;
        size_t equals = arg.find('=');
        bool inlineValue = arg.compare(0, 2, "--") == 0 && equals != std::string::npos;
        if (inlineValue) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const sOptionKind* kind = nullptr;
        for (const sOptionKind& candidate : kinds)
            if (name == candidate.name)
                kind = &candidate;
        if (!kind) {
            *error = "unknown option " + name + " for " + args[0];
            return false;
        }
        if (!kind->value) {
            if (inlineValue) {
                *error = name + " takes no value";
                return false;
            }
        } else if (!inlineValue) {
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        if (kind->value && value.empty()) {
            *error = name + " needs a value";
            return false;
        }
        line->options.emplace_back(name, value);
    }
    return true;
}

bool cTool::OutputAndTitle(const sCommandLine& line, const std::vector<std::string>& inputs, int* status)
{
    std::string error;
    if (line.All("-o").size() != 1) {
        *status = Usage(line.Has("-o") ? "give -o once" : "-o OUT.ctg names the image to write");
        return false;
    }
    if (line.All("--title").size() > 1) {
        *status = Usage("give --title once");
        return false;
    }
    if (line.Has("--title") && !CheckTitle(line.One("--title"), &error)) {
        *status = Usage(error);
        return false;
    }
    const std::string output = line.One("-o");
    for (const std::string& input : inputs) {
        if (input == output || SameFile(input, output)) {
            *status = Usage(output + ": the image would replace the input " + input);
            return false;
        }
    }
    return true;
}

int cTool::Save(cCartBuilder& builder, const sCommandLine& line, const std::string& fallbackTitle)
{
    std::string title = line.One("--title");
    if (title.empty())
        title = builder.ProgramTitle();
    if (title.empty())
        title = fallbackTitle;
    builder.Cartridge().SetTitle(title.empty() ? nullptr : title.c_str());
    const std::string output = line.One("-o");
    std::string error;
    if (!SaveCartridge(builder.Cartridge(), output, &error))
        return Failure(error);
    for (const std::string& note : builder.Notes())
        m_Out += "note: " + note + "\n";
    m_Out += "wrote " + output + " (\"" + builder.Cartridge().GetTitle() + "\")\n";
    return kDone;
}

// The file name without directory and extension.
std::string FileTitle(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

int cTool::Info(const std::vector<std::string>& args)
{
    sCommandLine line;
    std::string error;
    if (!Parse(args, {}, &line, &error))
        return Usage(error);
    if (line.positional.size() != 1)
        return Usage("info lists one image: zembra-cart info FILE.ctg");
    std::string listing;
    if (!ListCartridge(line.positional[0], &listing, &error))
        return Failure(error);
    m_Out += listing;
    return kDone;
}

int cTool::Build(const std::vector<std::string>& args)
{
    sCommandLine line;
    std::string error;
    if (!Parse(args,
               {{"-o", true}, {"--title", true}, {"--rom", true}, {"--grom", true}, {"--ram", true},
                {"--battery", true}},
               &line, &error))
        return Usage(error);
    if (!line.positional.empty())
        return Usage("build takes its files through --rom and --grom, not " + line.positional[0]);

    // Every option is understood before any file is read.
    struct sStep {
        std::string option, text;
        int address;
        std::vector<std::string> files;
    };
    std::vector<sStep> steps;
    std::vector<std::string> inputs;
    for (const auto& option : line.options) {
        const std::string& name = option.first;
        const std::string& text = option.second;
        sStep step{name, text, 0, {}};
        if (name == "--rom" || name == "--grom") {
            size_t colon = text.find(':');
            if (colon == std::string::npos || !ParseAddress(text.substr(0, colon), &step.address))
                return Usage(name + " " + text + ": give ADDR:FILE, with ADDR as >6000, 0x6000 or decimal");
            std::string files = text.substr(colon + 1) + ",";
            for (size_t at = 0, comma; (comma = files.find(',', at)) != std::string::npos; at = comma + 1)
                step.files.push_back(files.substr(at, comma - at));
            for (const std::string& file : step.files)
                if (file.empty())
                    return Usage(name + " " + text + ": a file name is missing");
            if (name == "--grom" && step.files.size() > 1)
                return Usage("--grom " + text + ": one file per GROM address");
            inputs.insert(inputs.end(), step.files.begin(), step.files.end());
        } else if (name == "--ram" || name == "--battery") {
            if (!ParsePage(text, &step.address))
                return Usage(name + " " + text + ": a page is 0-15 or its address (>7000, 0x7000)");
        } else {
            continue;
        }
        steps.push_back(std::move(step));
    }
    int status;
    if (!OutputAndTitle(line, inputs, &status))
        return status;
    if (steps.empty())
        return Usage("nothing to build: give --rom, --grom, --ram or --battery");

    cCartBuilder builder;
    for (const sStep& step : steps) {
        bool ok;
        if (step.option == "--rom") {
            std::vector<sCartPiece> banks;
            for (const std::string& file : step.files) {
                banks.push_back(sCartPiece{file, {}});
                if (!ReadDump(file, &banks.back().data, &error))
                    return Failure(error);
            }
            ok = builder.AddRom(step.address, banks, &error);
        } else if (step.option == "--grom") {
            sCartPiece grom{step.files[0], {}};
            if (!ReadDump(grom.source, &grom.data, &error))
                return Failure(error);
            ok = builder.AddGrom(step.address, grom, &error);
        } else {
            ok = builder.AddRam(step.address, step.option == "--ram" ? BANK_RAM : BANK_BATTERY_RAM,
                                step.option + " " + step.text, &error);
        }
        if (!ok)
            return Failure(error);
    }
    return Save(builder, line, FileTitle(line.One("-o")));
}

int cTool::Import(const std::vector<std::string>& args)
{
    sCommandLine line;
    std::string error;
    if (!Parse(args, {{"-o", true}, {"--title", true}}, &line, &error))
        return Usage(error);
    int status;
    if (!OutputAndTitle(line, line.positional, &status))
        return status;
    if (line.positional.empty())
        return Usage("nothing to import: name the dumps or the .rpk archive");
    cCartBuilder builder;
    std::string fallbackTitle;
    if (!ImportDumps(line.positional, &builder, &fallbackTitle, &error))
        return Failure(error);
    return Save(builder, line, fallbackTitle);
}

int cTool::Console(const std::vector<std::string>& args)
{
    sCommandLine line;
    std::string error;
    if (!Parse(args,
               {{"-o", true}, {"--title", true}, {"--rom", true}, {"--rom-hb", true}, {"--rom-lb", true},
                {"--grom", true}, {"--no-expansion", false}},
               &line, &error))
        return Usage(error);
    if (!line.positional.empty())
        return Usage("console takes its files through --rom and --grom, not " + line.positional[0]);
    for (const char* name : {"--rom", "--rom-hb", "--rom-lb", "--no-expansion"})
        if (line.All(name).size() > 1)
            return Usage(std::string("give ") + name + " once");

    sConsoleDumps dumps;
    dumps.rom = line.One("--rom");
    dumps.romHigh = line.One("--rom-hb");
    dumps.romLow = line.One("--rom-lb");
    dumps.groms = line.All("--grom");
    dumps.expansion = !line.Has("--no-expansion");
    if (dumps.rom.empty() ? dumps.romHigh.empty() || dumps.romLow.empty()
                          : !dumps.romHigh.empty() || !dumps.romLow.empty())
        return Usage("give the console ROM as --rom ROM.bin, or as the halves --rom-hb HB.bin --rom-lb LB.bin");
    if (dumps.groms.size() != 1 && dumps.groms.size() != 3)
        return Usage("give the console GROMs as one 24 KiB --grom file, or three --grom files (GROMs 0, 1, 2)");
    std::vector<std::string> inputs = dumps.groms;
    for (const std::string* rom : {&dumps.rom, &dumps.romHigh, &dumps.romLow})
        if (!rom->empty())
            inputs.push_back(*rom);
    int status;
    if (!OutputAndTitle(line, inputs, &status))
        return status;

    cCartBuilder builder;
    if (!BuildConsole(dumps, &builder, &error))
        return Failure(error);
    return Save(builder, line, "TI-99/4A Console");
}

int cTool::Speech(const std::vector<std::string>& args)
{
    sCommandLine line;
    std::string error;
    if (!Parse(args, {{"-o", true}}, &line, &error))
        return Usage(error);
    if (line.positional.size() != 2)
        return Usage("speech takes the two speech ROM chips, first chip first: cd2325a.u2a cd2326a.u2b");
    if (line.All("-o").size() != 1)
        return Usage(line.Has("-o") ? "give -o once" : "-o spchrom.bin names the speech ROM to write");
    const std::string output = line.One("-o");
    for (const std::string& input : line.positional)
        if (input == output || SameFile(input, output))
            return Usage(output + ": the speech ROM would replace the input " + input);
    CartBytes rom;
    if (!BuildSpeechRom(line.positional[0], line.positional[1], &rom, &error) ||
        !SaveSpeechRom(rom, output, &error))
        return Failure(error);
    m_Out += "wrote " + output + " (speech ROM, 32 KiB)\n";
    return kDone;
}

int cTool::Run(const std::vector<std::string>& args)
{
    if (args.empty())
        return Usage("no command");
    const std::string& command = args[0];
    if (command == "-h" || command == "--help" || command == "help") {
        m_Out += kCartUsage;
        return kDone;
    }
    if (command == "info")
        return Info(args);
    if (command == "build")
        return Build(args);
    if (command == "import")
        return Import(args);
    if (command == "console")
        return Console(args);
    if (command == "speech")
        return Speech(args);
    if (command == "disk") {
        if (args.size() == 2 && (args[1] == "help" || args[1] == "--help")) {
            m_Out += "usage: zembra-cart" + std::string(kDiskUsage).substr(18);
            return kDone;
        }
        return RunDiskTool(args, &m_Out, &m_Err);
    }
    return Usage("unknown command " + command);
}

}  // namespace

int RunCartTool(const std::vector<std::string>& args, std::string* out, std::string* err)
{
    // Inputs are bounded, but a machine short of memory still gets a
    // message and status 1, never an abort; nothing has been written then.
    try {
        return cTool(out, err).Run(args);
    } catch (const std::bad_alloc&) {
        *err += "zembra-cart: out of memory\n";
        return kFailed;
    }
}
