/*
 * Keeps the game's .drv file in step with the disks in the console's drives. The console holds
 * what is inserted; the file is a copy of its paths, rewritten after a disk is inserted or ejected
 * on request and read back when a game's disks are restored. A new disk goes through the same
 * insertion, so it is remembered too. The game's name in the shell settings must be set before
 * disks are made or restored.
 */
#include "games/game_disks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "disk/disk_file.h"
#include "games/games.h"
#include "handheld/settings.h"
#include "handheld/text_file.h"
#include "host/console_interface.h"

// The drive, counted from 1, that load_disk_file and so new_game_disk insert into.
int disk_drive_chosen = 1;

namespace {

constexpr int DRIVES = 3;

void write_drives(FILE* file)
{
    for (int drive = 1; drive <= DRIVES; ++drive)
        if (*Console().DiskImagePath(drive))
            std::fprintf(file, "DSK%d=%s\n", drive, Console().DiskImagePath(drive));
}

void save_drives()
{
    write_game_file("set", ".drv", write_drives);
}

bool file_exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// A disk's name from the game's: upper case, no period or space, at most
// 10 characters.
std::string volume_name()
{
    std::string name;
    for (const char* c = shell_settings.game_name; *c && name.size() < 10; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        // The cast keeps bytes above 0x7F from turning negative. "Tunnels 2.0" becomes TUNNELS20.
        if (u > 0x20 && u < 0x7F && u != '.')
            name += char(u >= 'a' && u <= 'z' ? u - 32 : u);
    }
    return name.empty() ? std::string("DISK") : name;
}

}  // namespace

int load_disk_file(const char* path)
{
    if (Console().InsertDisk(disk_drive_chosen, path) != 0)
        return 1;
    // Saved after the insertion, since write_drives asks the console for the paths; a failed one
    // leaves the file alone.
    save_drives();
    return 0;
}

void eject_game_disk(int drive)
{
    Console().EjectDisk(drive);
    save_drives();
}

int new_game_disk(int sectors, std::string* made)
{
    mkdir("disks", 0777);
    std::string base = std::string("disks/") + shell_settings.game_name;
    std::string path = base + ".dsk";
    // Tries NAME.dsk, then NAME_2.dsk up to NAME_99.dsk; when all are taken, the check below gives
    // up rather than overwrite one.
    for (int n = 2; file_exists(path) && n < 100; ++n)
        path = base + "_" + std::to_string(n) + ".dsk";
    cDiskImage disk;
    std::string why;
    if (file_exists(path) || !disk.Format(sectors, volume_name(), &why) || !SaveDiskFile(path, disk, &why))
        return 1;
    char here[SHELL_PATH_SIZE];
    // An absolute path still finds the remembered disk when the working directory is another one.
    if (getcwd(here, sizeof here))
        path = std::string(here) + "/" + path;
    *made = path;
    return load_disk_file(path.c_str());
}

void load_game_disks(const char* path)
{
    std::string remembered[DRIVES];
    bool any = false;
    char drives[SHELL_PATH_SIZE];
    if (game_file_path(drives, sizeof drives, "set", ".drv")) {
        if (FILE* file = std::fopen(drives, "r")) {
            // Room for a path with "DSK1=" before it and the line end after it.
            char line[SHELL_PATH_SIZE + 8];
            while (std::fgets(line, sizeof line, file)) {
                line[std::strcspn(line, "\r\n")] = '\0';
                if (std::strncmp(line, "DSK", 3) == 0 && line[3] >= '1' && line[3] <= '3' && line[4] == '=') {
                    remembered[line[3] - '1'] = line + 5;
                    // Even an empty path counts, and rules out the disk beside the cartridge.
                    any = true;
                }
            }
            std::fclose(file);
        }
    }
    if (!any && path) {
        // The game's own disk beside its cartridge.
        std::string beside = path;
        size_t slash = beside.find_last_of('/');
        // The folder keeps its slash; a path without one looks in the working directory.
        beside = (slash == std::string::npos ? std::string() : beside.substr(0, slash + 1)) +
                 shell_settings.game_name + ".dsk";
        if (file_exists(beside))
            remembered[0] = beside;
    }
    for (int drive = 1; drive <= DRIVES; ++drive) {
        const std::string& want = remembered[drive - 1];
        // A drive that already holds the wanted disk, or should be empty and is, stays as it is;
        // the others are emptied first, so a disk of the game before does not linger.
        if (want == Console().DiskImagePath(drive))
            continue;
        Console().EjectDisk(drive);
        if (!want.empty() && Console().InsertDisk(drive, want.c_str()) != 0)
            std::fprintf(stderr, "zembra: the disk %s of DSK%d does not load: %s\n", want.c_str(), drive,
                         Console().DiskError());
    }
}

std::string disk_label(int drive)
{
    std::string path = Console().DiskImagePath(drive);
    if (path.empty())
        return "empty";
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    // Only the last extension goes: "disks/GAME_2.dsk" shows as GAME_2, while ".dsk" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}
