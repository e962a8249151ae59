// Reading the community's .rpk cartridge archives: a zip holding
// layout.xml and the ROM files it names. layout.xml looks like
//   <romset version="1.0">
//     <resources><rom id="ID" file="NAME"/>...
//                <ram id="ID" length="4k" type="persistent" file="NAME"/>...</resources>
//     <configuration><pcb type="TYPE"><socket id="SOCKET" uses="ID"/>...</pcb></configuration>
//   </romset>
// Everything else in the archive is ignored.
#pragma once

#include <string>
#include <vector>

#include "cart_builder.h"

struct sRpkSocket {
    std::string id;     // "rom_socket", "rom2_socket", "grom_socket", "ram_socket" ...
    sCartPiece  rom;    // source "ARCHIVE:FILE"; for RAM, "ARCHIVE:ram ID" and no data
    size_t      ramLength = 0;   // a RAM's bytes (0 for a ROM)
    bool        battery = false; // a RAM kept when the power is off (type="persistent")
};

struct sRpkLayout {
    std::string             pcbType;
    std::vector<sRpkSocket> sockets;  // in the order layout.xml gives them
};

// Reads layout.xml and every ROM a socket uses (with roms false, only the
// layout: the sockets come without their data). False, with
// "ARCHIVE: problem" in *error, for an archive that cannot be read, lacks
// layout.xml or a file it names, or whose layout is malformed.
bool ReadRpk(const std::string& path, sRpkLayout* layout, std::string* error, bool roms = true);
