#include "rpk_archive.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sys/stat.h>

#include <tinyxml2.h>

#include "zip_library.h"

namespace {

constexpr char kLayoutName[] = "layout.xml";
// Larger than any layout or cartridge ROM; keeps a hostile archive from
// unpacking without end.
constexpr zip_uint64_t kMaxEntryBytes = 16 << 20;

struct ZipCloser {
    const sZipLibrary* zip;
    void operator()(zip_t* archive) const { zip->discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

std::string ZipErrorText(const sZipLibrary& zip, int code)
{
    zip_error_t error;
    zip.error_init_with_code(&error, code);
    std::string text = zip.error_strerror(&error);
    zip.error_fini(&error);
    return text;
}

// Reads one member, by its exact name or else ignoring case (archives made
// on other systems do not always keep the case layout.xml gives). With a
// budget, the member counts against it: ROMs read in all stay within it.
bool ReadMember(const sZipLibrary& lib, zip_t* zip, const std::string& archive, const std::string& name, CartBytes* data,
                std::string* error, size_t* budget = nullptr)
{
    auto overBudget = [&](zip_uint64_t size) {
        if (!budget || size <= *budget)
            return false;
        *error = archive + ": the ROMs its sockets use come to " + MoreThanACartridge();
        return true;
    };
    zip_int64_t index = lib.name_locate(zip, name.c_str(), 0);
    if (index < 0)
        index = lib.name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
        *error = archive + ": the archive holds no " + name;
        return false;
    }
    zip_stat_t status;
    lib.stat_init(&status);
    if (lib.stat_index(zip, zip_uint64_t(index), 0, &status) == 0 && (status.valid & ZIP_STAT_SIZE) &&
        status.size > kMaxEntryBytes) {
        *error = archive + ": " + name + " is far larger than any cartridge ROM";
        return false;
    }
    if ((status.valid & ZIP_STAT_SIZE) && overBudget(status.size))
        return false;
    zip_file_t* file = lib.fopen_index(zip, zip_uint64_t(index), 0);
    if (!file) {
        *error = archive + ": cannot unpack " + name + ": " + lib.strerror(zip);
        return false;
    }
    data->clear();
    if (status.valid & ZIP_STAT_SIZE)
        data->reserve(size_t(status.size));
    uint8_t buffer[16384];
    for (;;) {
        zip_int64_t got = lib.fread(file, buffer, sizeof buffer);
        if (got < 0) {
            *error = archive + ": cannot unpack " + name + ": " + lib.file_strerror(file);
            lib.fclose(file);
            return false;
        }
        if (got == 0)
            break;
        data->insert(data->end(), buffer, buffer + got);
        if (data->size() > kMaxEntryBytes) {
            *error = archive + ": " + name + " is far larger than any cartridge ROM";
            lib.fclose(file);
            return false;
        }
        if (overBudget(data->size())) {
            lib.fclose(file);
            return false;
        }
    }
    lib.fclose(file);
    if (budget)
        *budget -= data->size();
    return true;
}

const char* Attribute(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value && *value ? value : nullptr;
}

}  // namespace

bool ReadRpk(const std::string& path, sRpkLayout* layout, std::string* error, bool roms)
{
    struct stat status;
    if (!CheckInputFile(path, &status, error))
        return false;
    std::string why;
    const sZipLibrary* lib = ZipLibrary(&why);
    if (!lib) {
        *error = path + ": cannot read .rpk archives: " + why;
        return false;
    }
    int code = 0;
    ZipArchive zip(lib->open(path.c_str(), ZIP_RDONLY, &code), ZipCloser{lib});
    if (!zip) {
        *error = path + ": not a readable .rpk (zip) archive: " + ZipErrorText(*lib, code);
        return false;
    }

    CartBytes text;
    if (!ReadMember(*lib, zip.get(), path, kLayoutName, &text, error))
        return false;
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(text.data()), text.size()) != tinyxml2::XML_SUCCESS) {
        *error = path + ": layout.xml is not well-formed XML (" + document.ErrorName() + " at line " +
                 std::to_string(document.ErrorLineNum()) + ")";
        return false;
    }
    const tinyxml2::XMLElement* romset = document.RootElement();
    if (!romset || strcmp(romset->Name(), "romset") != 0) {
        *error = path + ": layout.xml has no <romset>";
        return false;
    }

    std::map<std::string, std::string> romFiles;  // resource id -> member name
    if (const tinyxml2::XMLElement* resources = romset->FirstChildElement("resources")) {
        for (auto* rom = resources->FirstChildElement("rom"); rom; rom = rom->NextSiblingElement("rom")) {
            const char* id = Attribute(rom, "id");
            const char* file = Attribute(rom, "file");
            if (!id || !file) {
                *error = path + ": layout.xml has a <rom> without an id or a file (line " +
                         std::to_string(rom->GetLineNum()) + ")";
                return false;
            }
            if (!romFiles.emplace(id, file).second) {
                *error = path + ": layout.xml names the ROM \"" + std::string(id) + "\" twice";
                return false;
            }
        }
    }

    struct sRam {
        size_t length;
        bool battery;
    };
    std::map<std::string, sRam> rams;  // resource id -> what the RAM is
    if (const tinyxml2::XMLElement* resources = romset->FirstChildElement("resources")) {
        for (auto* ram = resources->FirstChildElement("ram"); ram; ram = ram->NextSiblingElement("ram")) {
            const char* id = Attribute(ram, "id");
            const char* length = Attribute(ram, "length");
            const std::string line = " (line " + std::to_string(ram->GetLineNum()) + ")";
            if (!id || !length) {
                *error = path + ": layout.xml has a <ram> without an id or a length" + line;
                return false;
            }
            // A number of bytes, or of KiB with "k".
            char* end = nullptr;
            unsigned long bytes = strtoul(length, &end, 10);
            if (end && (*end == 'k' || *end == 'K')) {
                bytes *= 1024;
                ++end;
            }
            if (end == length || !end || *end || bytes == 0 || bytes > kMaxCartridgeBytes) {
                *error = path + ": layout.xml gives the RAM \"" + std::string(id) + "\" the length \"" + length +
                         "\"" + line;
                return false;
            }
            const char* type = Attribute(ram, "type");
            if (romFiles.count(id) || !rams.emplace(id, sRam{size_t(bytes), type && !strcmp(type, "persistent")}).second) {
                *error = path + ": layout.xml names the resource \"" + std::string(id) + "\" twice";
                return false;
            }
        }
    }

    const tinyxml2::XMLElement* configuration = romset->FirstChildElement("configuration");
    const tinyxml2::XMLElement* pcb = configuration ? configuration->FirstChildElement("pcb") : nullptr;
    if (!pcb || !Attribute(pcb, "type")) {
        *error = path + ": layout.xml has no <pcb type=...> in its <configuration>";
        return false;
    }
    if (pcb->NextSiblingElement("pcb")) {
        *error = path + ": layout.xml describes more than one board";
        return false;
    }
    layout->pcbType = Attribute(pcb, "type");
    layout->sockets.clear();
    size_t budget = kMaxCartridgeBytes;
    for (auto* socket = pcb->FirstChildElement("socket"); socket; socket = socket->NextSiblingElement("socket")) {
        const char* id = Attribute(socket, "id");
        const char* uses = Attribute(socket, "uses");
        if (!id || !uses) {
            *error = path + ": layout.xml has a <socket> without an id or a uses (line " +
                     std::to_string(socket->GetLineNum()) + ")";
            return false;
        }
        for (const sRpkSocket& earlier : layout->sockets) {
            if (earlier.id == id) {
                *error = path + ": layout.xml fills the socket " + std::string(id) + " twice";
                return false;
            }
        }
        auto ram = rams.find(uses);
        if (ram != rams.end()) {
            sRpkSocket entry;
            entry.id = id;
            entry.rom.source = path + ":ram " + ram->first;
            entry.ramLength = ram->second.length;
            entry.battery = ram->second.battery;
            layout->sockets.push_back(std::move(entry));
            continue;
        }
        auto rom = romFiles.find(uses);
        if (rom == romFiles.end()) {
            *error = path + ": layout.xml puts \"" + std::string(uses) + "\" into " + std::string(id) +
                     ", but names no such ROM in its <resources>";
            return false;
        }
        sRpkSocket entry;
        entry.id = id;
        entry.rom.source = path + ":" + rom->second;
        if (!roms) {
            layout->sockets.push_back(std::move(entry));
            continue;
        }
        if (!ReadMember(*lib, zip.get(), path, rom->second, &entry.rom.data, error, &budget))
            return false;
        if (entry.rom.data.empty()) {
            *error = entry.rom.source + ": the file is empty";
            return false;
        }
        layout->sockets.push_back(std::move(entry));
    }
    return true;
}
