#include "cart_disk.h"

#include <cstdlib>

#include "disk/disk_file.h"
#include "disk/disk_image.h"
#include "disk/tifiles.h"

const char kDiskUsage[] =
    "       zembra-cart disk new IMAGE.dsk [--sectors N] [--name NAME]\n"
    "       zembra-cart disk dir IMAGE.dsk\n"
    "       zembra-cart disk add IMAGE.dsk HOSTFILE [--name NAME] [--type TYPE]\n"
    "       zembra-cart disk extract IMAGE.dsk NAME -o HOSTFILE [--raw]\n"
    "\n"
    "disk     new: a blank formatted image (360 sectors unless given, 360 to 1600);\n"
    "         dir: the catalogue (name, sectors, type, record length); add: a host file\n"
    "         in, a TIFILES file as it is or raw bytes as TYPE (PROGRAM, DIS/VAR 80,\n"
    "         INT/FIX 128 ...); extract: a file out as TIFILES, or with --raw as bytes\n";

namespace {

enum { kDone = 0, kFailed = 1, kUsage = 2 };

struct sDiskLine {
    std::vector<std::string> positional;
    std::string name, type, output, sectors;
    bool raw = false;
};

class cDiskTool {
public:
    cDiskTool(std::string* out, std::string* err) : m_Out(*out), m_Err(*err) {}

    int Run(const std::vector<std::string>& args)
    {
        if (args.size() < 2)
            return Usage("disk needs a command: new, dir, add or extract");
        sDiskLine line;
        for (size_t i = 2; i < args.size(); ++i) {
            const std::string& arg = args[i];
            std::string* value = arg == "--name" ? &line.name
                               : arg == "--type" ? &line.type
                               : arg == "-o" ? &line.output
                               : arg == "--sectors" ? &line.sectors : nullptr;
            if (value) {
                if (i + 1 >= args.size() || args[i + 1].empty())
                    return Usage(arg + " needs a value");
                *value = args[++i];
            } else if (arg == "--raw") {
                line.raw = true;
            } else if (arg.size() > 1 && arg[0] == '-') {
                return Usage("unknown option " + arg + " for disk " + args[1]);
            } else {
                line.positional.push_back(arg);
            }
        }
        const std::string& command = args[1];
        if (command == "new")
            return New(line);
        if (command == "dir")
            return Dir(line);
        if (command == "add")
            return Add(line);
        if (command == "extract")
            return Extract(line);
        return Usage("unknown disk command " + command);
    }

private:
    int Usage(const std::string& message)
    {
        m_Err += "zembra-cart: " + message + "\nusage: zembra-cart" + std::string(kDiskUsage).substr(18);
        return kUsage;
    }
    int Failure(const std::string& message)
    {
        m_Err += "zembra-cart: " + message + "\n";
        return kFailed;
    }

    int New(const sDiskLine& line)
    {
        if (line.positional.size() != 1)
            return Usage("disk new makes one image");
        int sectors = kDiskMinSectors;
        if (!line.sectors.empty()) {
            char* end = nullptr;
            sectors = int(std::strtol(line.sectors.c_str(), &end, 10));
            if (*end || sectors < kDiskMinSectors || sectors > kDiskMaxSectors)
                return Usage("--sectors is 360 to 1600");
        }
        std::string name = line.name.empty() ? DefaultName(line.positional[0]) : line.name;
        cDiskImage disk;
        std::string why;
        if (!disk.Format(sectors, name, &why))
            return Usage(why);
        if (!SaveDiskFile(line.positional[0], disk, &why))
            return Failure(why);
        m_Out += "wrote " + line.positional[0] + " (" + name + ", " + std::to_string(sectors) + " sectors)\n";
        return kDone;
    }

    int Dir(const sDiskLine& line)
    {
        if (line.positional.size() != 1)
            return Usage("disk dir lists one image");
        cDiskImage disk;
        std::string why;
        if (!LoadDiskFile(line.positional[0], &disk, &why))
            return Failure(why);
        m_Out += DiskCatalogue(disk);
        return kDone;
    }

    int Add(const sDiskLine& line)
    {
        if (line.positional.size() != 2)
            return Usage("disk add takes the image and one host file");
        const std::string& image = line.positional[0];
        cDiskImage disk;
        std::string why;
        if (!LoadDiskFile(image, &disk, &why))
            return Failure(why);
        std::vector<uint8_t> bytes, data;
        if (!ReadHostFile(line.positional[1], size_t(kDiskMaxSectors + 1) * kDiskSectorSize, &bytes, &why))
            return Failure(why);
        sDiskFile file;
        if (IsTifiles(bytes) && line.type.empty()) {
            if (!ReadTifiles(bytes, &file, &data, &why))
                return Failure(line.positional[1] + ": " + why);
        } else {
            if (line.type.empty())
                return Usage(line.positional[1] + " is no TIFILES file: give its --type");
            if (!MakeFileFromBytes(line.type, bytes, &file, &data, &why))
                return Usage(why);
        }
        file.name = line.name.empty() ? DefaultName(line.positional[1]) : line.name;
        if (!cDiskImage::IsValidName(file.name))
            return Usage(file.name + ": a file's name has 1 to 10 characters, no period and no space");
        static const char* const kReasons[] = {"bad name", "the disk is protected", "bad type", "cannot be written",
                                               "the disk is full", "", "", "a file of that name is protected"};
        eDiskError error = disk.WriteFile(file, data);
        if (error != kDiskOk)
            return Failure(image + ": " + file.name + ": " + kReasons[error]);
        if (!SaveDiskFile(image, disk, &why))
            return Failure(why);
        m_Out += "added " + file.name + " (" + DiskFileType(file) + ", " + std::to_string(file.sectors + 1) +
                 " sectors) to " + image + "\n";
        return kDone;
    }

    int Extract(const sDiskLine& line)
    {
        if (line.positional.size() != 2 || line.output.empty())
            return Usage("disk extract takes the image, the file's name and -o HOSTFILE");
        cDiskImage disk;
        std::string why;
        if (!LoadDiskFile(line.positional[0], &disk, &why))
            return Failure(why);
        sDiskFile file;
        std::vector<uint8_t> data;
        const std::string& name = line.positional[1];
        eDiskError error = disk.ReadFile(name, &file, &data);
        if (error != kDiskOk)
            return Failure(line.positional[0] + ": " + name + (disk.HasFile(name) ? ": its sectors cannot be read"
                                                                                 : ": no such file"));
        std::vector<uint8_t> bytes = line.raw ? FileBytes(file, data) : MakeTifiles(file, data);
        if (!WriteHostFile(line.output, bytes, &why))
            return Failure(why);
        m_Out += "wrote " + line.output + " (" + DiskFileType(file) + ")\n";
        return kDone;
    }

    // A TI name from a host file's: no directory, no extension, upper case,
    // at most 10 characters, no period or space.
    static std::string DefaultName(const std::string& path)
    {
        size_t slash = path.find_last_of('/');
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        size_t dot = base.find('.');
        if (dot != std::string::npos && dot > 0)
            base = base.substr(0, dot);
        std::string name;
        for (char c : base) {
            if (name.size() == size_t(kDiskNameLength))
                break;
            if (c == ' ' || c == '.' || static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
                continue;
            name += char(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        return name.empty() ? std::string("DISK") : name;
    }

    std::string& m_Out;
    std::string& m_Err;
};

}  // namespace

int RunDiskTool(const std::vector<std::string>& args, std::string* out, std::string* err)
{
    return cDiskTool(out, err).Run(args);
}
