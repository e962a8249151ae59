// The disk controller card of our own, at CRU >1100: its ROM (ours, in
// firmware/disk) is the peripheral ROM TI's programs look for, and its
// entry points hand each call to this model through a port of the card.
// The model reads the request from the scratchpad and video memory, does
// the file work on the disk images of drives 1-3, writes back the results
// and the error code as TI's controller does, and charges the time a
// controller would take.
//
// Disk images are the host's files: changes are written back through the
// safe-file helper when a file is closed, a disk is ejected, and whenever
// the owner calls Flush (loading another game or a state, the program's
// end).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "chips/device.h"
#include "disk/disk_image.h"
#include "disk/disk_records.h"

class cTI994A;

constexpr int kDiskDrives = 3;
constexpr int kDiskControllerCRU = 0x1100;

class cDiskController : public cDevice, public iMemoryPort {
public:
    // rom: the card's ROM from >4000 (at most 8 KiB); vram: the video
    // processor's 16 KiB.
    cDiskController(const uint8_t* rom, size_t size, uint8_t* vram);
    ~cDiskController() override;

    // cDevice: bit 0 (the ROM) is the console's; the other bits are the
    // drive lamps and motor of TI's card, which nothing here needs.
    void WriteCRU(int, int) override {}
    int ReadCRU(int) override { return 0; }
    bool SaveImage(FILE*) override { return true; }
    bool LoadImage(FILE*) override { return true; }
    bool CanLoadImage(const uint8_t*, size_t size) const override { return size == 0; }
    // Its state is a chunk of its own (SaveState), not a device block.
    bool HasImageBlock() const override { return false; }
    iMemoryPort* GetMemoryPort(uint16_t* first, uint16_t* last) override;

    // iMemoryPort: a write to >5FE0 + 2n runs the ROM's entry n; >5FFE
    // reads 0 when the request was the card's, else >0101.
    uint16_t Read(uint16_t address, uint16_t value) override;
    uint16_t Write(uint16_t address, uint16_t value) override;

    // Drives 1-3. Insert reads and checks the image first: a file that is
    // no disk leaves the drive as it was. A host file we may not write is a
    // write-protected disk.
    bool Insert(int drive, const std::string& path, std::string* why);
    void Eject(int drive);
    const std::string& ImagePath(int drive) const;
    bool IsInserted(int drive) const;
    // Writes every changed disk back to its file; false with the reason
    // when one could not be written (it stays changed, to try again).
    bool Flush(std::string* why);
    // The open files are forgotten (a reset of the machine).
    void CloseAll();
    int OpenFileCount() const { return int(openFiles.size()); }

    // What a memory image keeps: the inserted images' paths and the open
    // files with their positions, as a block; empty when no disk is in and
    // no file open. The open files are written to their disks first, so the
    // state and the disks agree at the moment it is taken. The disks'
    // contents are not part of it, as on the real machine.
    std::vector<uint8_t> SaveState();
    // Whether `block` is a state of ours (empty is: no disk, no file).
    static bool CanRestoreState(const std::vector<uint8_t>& block);
    // Puts a checked state back: the disks named are inserted again and the
    // open files opened where they were; `missing` says which disk or file
    // is no longer there (its drive is then empty, the file closed).
    void RestoreState(const std::vector<uint8_t>& block, std::vector<std::string>* missing);

    // The pointer >8370 lowers to for `files` open files (3 after power-up).
    static uint16_t TopOfFreeMemory(int files);

private:
    struct sDrive {
        std::string path;
        cDiskImage disk;
        bool readOnly = false;  // on the host
    };
    struct sOpenFile {
        int drive = 0;
        std::string name;
        uint16_t pab = 0;
        sDiskFile file;
        std::vector<uint8_t> data;
        uint8_t mode = 0;       // the PAB's mode bits: 0 update, 2 output, 4 input, 6 append
        bool relative = false;
        int record = 0;         // the next fixed record
        sVariablePosition at;   // the next variable record
    };

    void Request(int entry);
    void PowerUp();
    void FileRequest(int device);
    void SectorRequest();
    void FormatRequest();
    void ProtectRequest();
    void RenameRequest();
    void DirectFile(bool output);
    void SetFiles();
    void ReserveBuffers(int files);

    eDiskError Open(sOpenFile& f, uint8_t flags, int recordLength);
    static void MakeCatalogue(const cDiskImage& disk, sDiskFile* file, std::vector<uint8_t>* data);
    eDiskError ReadRecord(sOpenFile& f, uint16_t pab);
    eDiskError WriteRecord(sOpenFile& f, uint16_t pab);
    eDiskError Close(sOpenFile& f);
    eDiskError Store(sOpenFile& f);
    eDiskError LoadProgram(int drive, const std::string& name, uint16_t pab);
    eDiskError SaveProgram(int drive, const std::string& name, uint16_t pab);
    uint8_t FileStatus(int drive, const std::string& name, const sOpenFile* f) const;
    eDiskError Writable(int drive) const;
    sOpenFile* FindOpen(int drive, const std::string& name);
    bool FlushDrive(int drive, std::string* why);
    eDiskError Written(int drive, eDiskError error);

    uint8_t Pad(int offset) const;
    uint16_t PadWord(int offset) const;
    void SetPad(int offset, uint8_t value);
    void SetPadWord(int offset, uint16_t value);
    uint8_t Video(uint16_t address) const { return vram[address & 0x3FFF]; }
    void SetVideo(uint16_t address, uint8_t value) { vram[address & 0x3FFF] = value; }
    uint16_t VideoWord(uint16_t address) const
    {
        return uint16_t(Video(address) << 8 | Video(uint16_t(address + 1)));
    }
    void SetVideoWord(uint16_t address, uint16_t value)
    {
        SetVideo(address, uint8_t(value >> 8));
        SetVideo(uint16_t(address + 1), uint8_t(value));
    }
    std::string VideoName(uint16_t address, int length) const;
    void Charge(int sectors);

    uint8_t* vram;
    sDrive drives[kDiskDrives];
    std::vector<sOpenFile> openFiles;
    int maxFiles = 3;
    bool handled = true;  // whether the last request was the card's
};

// The ROM that firmware/disk builds, given by the layer that links it in.
cDiskController* AttachDiskController(cTI994A* console, const uint8_t* rom, size_t size);
