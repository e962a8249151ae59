// zembra-cart tests: synthetic dumps of our own bytes, .rpk archives built
// with libzip, and the tool run in a scratch working directory (where the
// battery files of the images live).
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cart_builder.h"
#include "cart_command.h"
#include "core/cartridge.h"
#include "support/scratch_dir.h"

// size bytes that differ from page to page and from tag to tag, so a bank
// that lands in the wrong place shows.
inline Bytes Dump(size_t size, uint8_t tag)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(tag * 41 + (i / 0x1000) * 13 + i * 3);
    return bytes;
}

// Gives data (which starts at base) the standard header with a program list
// of one program called name.
inline void AddProgramList(Bytes* data, int base, const std::string& name)
{
    const int entry = 0x10;
    (*data)[0] = 0xAA;
    (*data)[1] = 0x01;
    (*data)[6] = uint8_t((base + entry) >> 8);
    (*data)[7] = uint8_t(base + entry);
    Bytes program = {0x00, 0x00, uint8_t((base + 0x40) >> 8), 0x40, uint8_t(name.size())};
    program.insert(program.end(), name.begin(), name.end());
    std::copy(program.begin(), program.end(), data->begin() + entry);
}

// A bank of an image as bytes (empty when absent).
inline Bytes BankBytes(const cCartridge& cart, int index, int bank)
{
    const Region* region = cart.GetRegion(index);
    if (!region || bank >= region->bankCount || !region->banks[bank].data)
        return Bytes();
    const uint8_t* data = region->banks[bank].data.get();
    return Bytes(data, data + cCartridge::BankSize(index));
}

// size bytes of data from at, zero-padded.
inline Bytes Slice(const Bytes& data, size_t at, size_t size)
{
    Bytes slice(size, 0);
    for (size_t i = 0; i < size && at + i < data.size(); ++i)
        slice[i] = data[at + i];
    return slice;
}

// An archive holding the given members; a name ending in '/' is a folder.
inline bool MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    bool ok = true;
    for (const auto& member : members) {
        if (!member.first.empty() && member.first.back() == '/') {
            ok = ok && zip_dir_add(zip, member.first.c_str(), ZIP_FL_ENC_UTF_8) >= 0;
            continue;
        }
        // The buffers live in members until zip_close has written them.
        zip_source_t* source = zip_source_buffer(zip, member.second.data(), member.second.size(), 0);
        if (!source || zip_file_add(zip, member.first.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            ok = false;
        }
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return ok;
}

inline std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// layout.xml as the community's tools write it: one ROM resource per
// socket, named after its file.
inline std::string Layout(const std::string& pcb, const std::vector<std::pair<std::string, std::string>>& sockets)
{
    std::string resources, plugs;
    for (const auto& socket : sockets) {
        std::string id = socket.second.substr(0, socket.second.find('.')) + "_image";
        resources += "    <rom id=\"" + id + "\" file=\"" + socket.second + "\"/>\n";
        plugs += "      <socket id=\"" + socket.first + "\" uses=\"" + id + "\"/>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<romset version=\"1.0\">\n"
           "  <resources>\n" + resources + "  </resources>\n"
           "  <configuration>\n"
           "    <pcb type=\"" + pcb + "\">\n" + plugs + "    </pcb>\n"
           "  </configuration>\n"
           "</romset>\n";
}

struct sToolRun {
    int         status = -1;
    std::string out;
    std::string err;
};

// Every helper works in the working directory: the fixture's scratch
// directory, or a fresh one that a table case opens for itself.
class CartTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.Ready()); }

    sToolRun Run(const std::vector<std::string>& args)
    {
        sToolRun run;
        run.status = RunCartTool(args, &run.out, &run.err);
        return run;
    }
    void Write(const std::string& name, const Bytes& bytes)
    {
        if (bytes.empty()) {  // fwrite of no bytes may not be given a null buffer
            FILE* file = fopen(name.c_str(), "wb");
            ASSERT_TRUE(file && fclose(file) == 0);
            return;
        }
        ASSERT_TRUE(WriteBytes(name, bytes));
    }
    void Write(const std::string& name, const std::string& text) { Write(name, Bytes(text.begin(), text.end())); }

    // The info listing of an image, or the error.
    std::string Info(const std::string& name)
    {
        sToolRun run = Run({"info", name});
        return run.status == 0 ? run.out : run.err;
    }

    // Loads an image without a battery file name, so nothing is saved or
    // deleted when it goes.
    bool Load(const std::string& name, cCartridge* cart)
    {
        bool ok = cart->LoadImage(name.c_str());
        cart->SetFileName(nullptr);
        return ok;
    }

    // A command the tool refuses, with its exit status and message; a usage
    // error prints the usage after it.
    void ExpectRefused(const std::vector<std::string>& args, int status, const std::string& error)
    {
        SCOPED_TRACE(error);
        sToolRun run = Run(args);
        EXPECT_EQ(run.status, status);
        EXPECT_EQ(run.err, "zembra-cart: " + error + "\n" + (status == 2 ? kCartUsage : ""));
    }

    // Nothing but these names is in the working directory (no image, no
    // temporary file).
    void ExpectOnly(std::vector<std::string> names)
    {
        std::vector<std::string> found = ListDirectory(".");
        std::sort(found.begin(), found.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(found, names);
    }

    cScratchDir dir_;
};
