/*
 * Emulates a TI disk controller card at the level of its requests: a write to a port word starts
 * one, and the work is done at once on disk images held in memory. Parameters and results travel
 * through the scratchpad at >8300 and through video memory, reached by the small Pad and Video
 * helpers. Open files are whole copies of the file's header and data; Store puts them back into
 * the drive's image, and FlushDrive then writes that image to its host file. That order, Store
 * before flush, runs through close, eject, saving of state and destruction.
 */
#include "core/disk_controller.h"

#include <algorithm>
#include <cstring>

#include "chips/tms9918a.h"
#include "core/cartridge.h"
#include "core/ti994a.h"
#include "core/tms9900.h"
#include "disk/disk_file.h"
#include "disk/tifiles.h"

namespace {

// The card's request port: one word per ROM entry.
constexpr uint16_t kPortFirst = 0x5FE0;
constexpr uint16_t kPortLast = 0x5FFE;
// The order is the port layout: entry n is reached by a write to >5FE0 + 2n, so POWER_UP is >5FE0
// and SET_FILES, the twelfth, is >5FF6. Moving a name here moves its port address, and the card's
// ROM has to match.
enum eEntry {
    POWER_UP, DSK_NAMED, DSK1, DSK2, DSK3,
    SECTOR_IO, FORMAT, PROTECT, RENAME, FILE_INPUT, FILE_OUTPUT, SET_FILES,
};

// The PAB in video memory.
enum : int {
    // Offsets from the start of the PAB. The word at PAB_RECORD has two uses: a record number for
    // reads, writes and RESTORE, but a count of bytes for LOAD and SAVE. The byte at PAB_FLAGS
    // takes the error in its top three bits on the way back.
    PAB_OPCODE = 0, PAB_FLAGS = 1, PAB_BUFFER = 2, PAB_LENGTH = 4, PAB_COUNT = 5, PAB_RECORD = 6,
    PAB_STATUS = 8, PAB_NAME_LENGTH = 9, PAB_NAME = 10,
};
// The values follow from the order, OP_OPEN being 0 and OP_STATUS 9; they are compared with the
// byte found in the PAB, so nothing may be inserted in between.
enum : uint8_t {
    OP_OPEN, OP_CLOSE, OP_READ, OP_WRITE, OP_RESTORE, OP_LOAD, OP_SAVE, OP_DELETE, OP_SCRATCH, OP_STATUS,
};
// The mode fills bits 1 and 2 of the flag byte, which is why its values are even; the FLAG_ values
// are single bits beside it. A flag byte of >14 is thus MODE_INPUT with FLAG_VARIABLE.
enum : uint8_t {
    MODE_UPDATE = 0, MODE_OUTPUT = 2, MODE_INPUT = 4, MODE_APPEND = 6,
    FLAG_RELATIVE = 0x01, FLAG_INTERNAL = 0x08, FLAG_VARIABLE = 0x10,
};
// The STATUS opcode's answer.
enum : uint8_t {
    STATUS_MISSING = 0x80, STATUS_PROTECTED = 0x40, STATUS_INTERNAL = 0x10, STATUS_PROGRAM = 0x08,
    STATUS_VARIABLE = 0x04, STATUS_FULL = 0x02, STATUS_END = 0x01,
};

// The time a controller of the day takes: a request, and each sector moved.
constexpr int kRequestCycles = 2000;
constexpr int kSectorCycles = 4000;

// The buffers TI's controller reserves at the top of video memory: a header
// and, per file, its buffer.
constexpr int kBufferHeader = 534;
constexpr int kBufferPerFile = 518;
constexpr int kMaxFiles = 16;
// One length byte, a name of up to ten characters and three numbers of nine bytes each, length
// byte included: 1 + 10 + 27 = 38.
constexpr int kCatalogRecord = 38;

// A subprogram's answer in >8350: 0 done, else the error; a bad name there
// is a file error, as 0 would read as done.
uint8_t Level2Code(eDiskError error)
{
    return error == kDiskOk ? 0 : error == kDiskBadName ? uint8_t(kDiskFileError) : uint8_t(error);
}

}  // namespace

// Builds the card's ROM as pages 4 and 5 of a cartridge, each page taking the next kRegionBankSize
// bytes of rom. The video memory is not owned: the pointer has to stay valid as long as requests
// are served.
cDiskController::cDiskController(const uint8_t* rom, size_t size, uint8_t* videoMemory) : vram(videoMemory)
{
    m_CRUBase = kDiskControllerCRU;
    cCartridge* image = new cCartridge;
    for (int page = 4; page <= 5; ++page) {
        Region* region = image->DefineRegion(page, 1, BANK_ROM);
        size_t from = size_t(page - 4) * kRegionBankSize;
        // The test from < size keeps the unsigned size - from from wrapping when the ROM is
        // shorter than two pages; a page beyond its end gets nothing copied.
        if (region && region->banks[0].data && from < size)
            std::memcpy(region->banks[0].data.get(), rom + from, std::min(size - from, size_t(kRegionBankSize)));
    }
    m_ROM = image;  // freed by the console that holds the card
}

// Puts pending records and changed images into the host files. A destructor has nobody to report
// to, so the reason for a failure is dropped, and the ROM image is left to its owner.
cDiskController::~cDiskController()
{
    std::string why;
    Flush(&why);
}

// The card itself serves the port: the range given here includes both ends, and accesses in it
// arrive at Read and Write.
iMemoryPort* cDiskController::GetMemoryPort(uint16_t* first, uint16_t* last)
{
    *first = kPortFirst;
    *last = kPortLast;
    return this;
}

// The last port word tells whether the latest request was taken: 0 when it was, >0101 when the
// card's ROM should let the search for a device go on. The answer stays until the next Request.
// Other addresses give back the value passed in.
uint16_t cDiskController::Read(uint16_t address, uint16_t value)
{
    return address == kPortLast ? (handled ? 0x0000 : 0x0101) : value;
}

uint16_t cDiskController::Write(uint16_t address, uint16_t value)
{
    // The last word is for reading the answer, so a write to it starts nothing. For the others the
    // offset is halved: >5FE4 gives entry 2, DSK1.
    if (address != kPortLast)
        Request((address - kPortFirst) / 2);
    return value;
}

// The last free address once the buffers are taken off the top of a 16K video memory. For three
// files: 16383 - 534 - 3 * 518 = 14295, or >37D7.
uint16_t cDiskController::TopOfFreeMemory(int files)
{
    return uint16_t(0x3FFF - kBufferHeader - kBufferPerFile * files);
}

// ---------------------------------------------------------------------------
// Drives

bool cDiskController::Insert(int drive, const std::string& path, std::string* why)
{
    if (drive < 1 || drive > kDiskDrives) {
        *why = "no such drive";
        return false;
    }
    // Loading goes into a local image first, so a file that cannot be read leaves the disk now in
    // the drive where it is. The old disk is ejected only after the new one has loaded.
    cDiskImage disk;
    if (!LoadDiskFile(path, &disk, why))
        return false;
    Eject(drive);
    sDrive& d = drives[drive - 1];
    d.path = path;
    d.disk = disk;
    d.readOnly = !IsDiskFileWritable(path);
    return true;
}

// Takes the disk out in three steps whose order matters: open files are stored into the image, the
// image is written to its host file, and then the drive is cleared. Clearing earlier would lose
// the records. A drive number out of range does nothing.
void cDiskController::Eject(int drive)
{
    if (drive < 1 || drive > kDiskDrives)
        return;
    // Running backwards lets an entry be erased without shifting those still to be looked at.
    for (size_t i = openFiles.size(); i-- > 0;)
        if (openFiles[i].drive == drive) {
            Close(openFiles[i]);
            openFiles.erase(openFiles.begin() + long(i));
        }
    std::string why;
    FlushDrive(drive, &why);
    drives[drive - 1] = sDrive();
}

// The empty string for a bad drive number is static because a reference is returned.
const std::string& cDiskController::ImagePath(int drive) const
{
    static const std::string none;
    return drive >= 1 && drive <= kDiskDrives ? drives[drive - 1].path : none;
}

// Also the range check for drive numbers that come from the scratchpad: 0 or a number above
// kDiskDrives is false, so callers can test this before they index drives.
bool cDiskController::IsInserted(int drive) const
{
    return drive >= 1 && drive <= kDiskDrives && drives[drive - 1].disk.IsLoaded();
}

// The drive number must be valid here, as it is not checked. An empty drive, an unchanged disk or
// a read-only one counts as success, with nothing written.
bool cDiskController::FlushDrive(int drive, std::string* why)
{
    sDrive& d = drives[drive - 1];
    if (!d.disk.IsLoaded() || !d.disk.Changed() || d.readOnly)
        return true;
    if (!SaveDiskFile(d.path, d.disk, why))
        return false;
    // Cleared only after a successful save, so a failed one is tried again at the next flush.
    d.disk.ClearChanged();
    return true;
}

bool cDiskController::Flush(std::string* why)
{
    for (sOpenFile& f : openFiles)
        Store(f);
    bool ok = true;
    // FlushDrive stands before ok in the expression: the other way round, the first failure would
    // short-circuit the drives after it.
    for (int drive = 1; drive <= kDiskDrives; ++drive)
        ok = FlushDrive(drive, why) && ok;
    return ok;
}

// Stores the files into the disk images but does not write the host files; that is left to a later
// flush.
void cDiskController::CloseAll()
{
    for (sOpenFile& f : openFiles)
        Close(f);
    openFiles.clear();
}

// A disk can refuse writes for two reasons: its host file is not writable, or the disk itself is
// marked protected. The drive number must already be known to be valid.
eDiskError cDiskController::Writable(int drive) const
{
    const sDrive& d = drives[drive - 1];
    return d.readOnly || d.disk.IsProtected() ? kDiskProtected : kDiskOk;
}

// ---------------------------------------------------------------------------
// Memory

uint8_t cDiskController::Pad(int address) const
{
    // Only the low byte of the address counts, so >834C and >4C name the same cell and no address
    // can leave the scratchpad. Without a CPU a read gives 0 and SetPad does nothing.
    return m_CPU ? m_CPU->Memory[0x8300 | (address & 0xFF)] : 0;
}

uint16_t cDiskController::PadWord(int address) const
{
    // High byte first, as the TMS9900 keeps its words.
    return uint16_t(Pad(address) << 8 | Pad(address + 1));
}

void cDiskController::SetPad(int address, uint8_t value)
{
    if (m_CPU)
        m_CPU->Memory[0x8300 | (address & 0xFF)] = value;
}

void cDiskController::SetPadWord(int address, uint16_t value)
{
    SetPad(address, uint8_t(value >> 8));
    SetPad(address + 1, uint8_t(value));
}

std::string cDiskController::VideoName(uint16_t address, int length) const
{
    std::string name;
    for (int i = 0; i < length; ++i)
        name += char(Video(uint16_t(address + i)));
    return name;
}

// Adds the emulated time of a request to the CPU's clock: one sector costs 2000 + 4000 = 6000
// cycles, and a request that moves nothing costs 2000.
void cDiskController::Charge(int sectors)
{
    if (m_CPU)
        m_CPU->AddClocks(kRequestCycles + kSectorCycles * sectors);
}

// ---------------------------------------------------------------------------
// Requests

void cDiskController::Request(int entry)
{
    // Requests count as taken unless FileRequest says otherwise, so the flag has to be set before
    // the switch. An unknown entry number is taken and does nothing.
    handled = true;
    switch (entry) {
    case POWER_UP: PowerUp(); break;
    case DSK_NAMED: FileRequest(0); break;
    case DSK1: FileRequest(1); break;
    case DSK2: FileRequest(2); break;
    case DSK3: FileRequest(3); break;
    case SECTOR_IO: SectorRequest(); break;
    case FORMAT: FormatRequest(); break;
    case PROTECT: ProtectRequest(); break;
    case RENAME: RenameRequest(); break;
    case FILE_INPUT: DirectFile(false); break;
    case FILE_OUTPUT: DirectFile(true); break;
    case SET_FILES: SetFiles(); break;
    default: break;
    }
}

// As TI's controller: buffers for three files at the top of video memory,
// with the header that tells who reserved them, and no file open.
void cDiskController::PowerUp()
{
    CloseAll();
    ReserveBuffers(3);
    Charge(0);
}

// >8370 below the buffers for `files` files, and their header above it: a
// mark, the top of video memory, the card's CRU byte, the number of files.
void cDiskController::ReserveBuffers(int files)
{
    maxFiles = files;
    uint16_t top = TopOfFreeMemory(files);
    // For three files >8370 becomes >37D7, and the header follows at >37D8: the mark there, >3FFF
    // at >37D9, the CRU byte at >37DB and the 3 at >37DC.
    SetPadWord(0x8370, top);
    SetVideo(uint16_t(top + 1), 0xAA);
    SetVideoWord(uint16_t(top + 2), 0x3FFF);
    SetVideo(uint16_t(top + 4), uint8_t(kDiskControllerCRU >> 8));
    SetVideo(uint16_t(top + 5), uint8_t(files));
}

// CALL FILES(n): >834C the number of files; the error in >8350.
void cDiskController::SetFiles()
{
    int files = Pad(0x834C);
    Charge(0);
    // Refused while a file is open, so this call cannot bring the limit below the number of files
    // in use.
    if (files < 1 || files > kMaxFiles || int(openFiles.size()) > 0) {
        SetPad(0x8350, uint8_t(kDiskIllegal));
        return;
    }
    ReserveBuffers(files);
    SetPad(0x8350, 0);
}

// The pointer goes into the vector and is good only until openFiles gains or loses an entry.
cDiskController::sOpenFile* cDiskController::FindOpen(int drive, const std::string& name)
{
    for (sOpenFile& f : openFiles)
        if (f.drive == drive && f.name == name)
            return &f;
    return nullptr;
}

// A level 3 request: the PAB lies before the device name that >8356 points
// past (>8354 its length).
void cDiskController::FileRequest(int device)
{
    // Works back from the end of the device name. With a PAB at >1000 and the name DSK1.FILE,
    // >8356 holds >100E and >8354 holds 4, so >100E - 4 - 10 is >1000 again.
    uint16_t pab = uint16_t(PadWord(0x8356) - PadWord(0x8354) - PAB_NAME);
    uint8_t opcode = Video(uint16_t(pab + PAB_OPCODE));
    uint8_t flags = Video(uint16_t(pab + PAB_FLAGS));
    std::string full = VideoName(uint16_t(pab + PAB_NAME), Video(uint16_t(pab + PAB_NAME_LENGTH)));
    // The file's name is what follows the first dot: FILE in DSK1.FILE. Without a dot it is empty,
    // and the missing dot is remembered to tell DSK1 from DSK1. below.
    size_t dot = full.find('.');
    std::string name = dot == std::string::npos ? std::string() : full.substr(dot + 1);
    int drive = device;
    if (device == 0) {
        // DSK.DISKNAME.FILE: the first drive whose disk has that name.
        size_t second = name.find('.');
        // From DSK.VOL.FILE the name is now VOL.FILE, which splits into the volume VOL and the
        // file FILE. DSK.VOL leaves an empty file name and so asks for that disk's catalogue. If
        // no drive holds the volume, drive stays 0 and a device error follows.
        std::string volume = name.substr(0, second);
        name = second == std::string::npos ? std::string() : name.substr(second + 1);
        for (int d = 1; d <= kDiskDrives && !drive; ++d)
            if (IsInserted(d) && drives[d - 1].disk.VolumeName() == volume)
                drive = d;
    }

    // A name that names no file is no request of this card: the caller's
    // DSR link goes on and reports a bad device name (error 0), the only
    // way error 0 can reach it.
    // "DSK1." alone is the disk's catalogue.
    bool catalogue = name.empty() && dot != std::string::npos &&
                     (opcode == OP_OPEN || opcode == OP_CLOSE || opcode == OP_READ || opcode == OP_RESTORE ||
                      opcode == OP_STATUS);
    // Settled before anything is written to the PAB, so a request that is passed on leaves the PAB
    // and the clock untouched.
    handled = cDiskImage::IsValidName(name) || catalogue;
    if (!handled)
        return;
    eDiskError error = kDiskOk;
    int sectors = 0;
    sOpenFile* open = drive ? FindOpen(drive, name) : nullptr;
    if (!drive || !IsInserted(drive)) {
        error = kDiskDeviceError;
    } else {
        switch (opcode) {
        case OP_OPEN: {
            // Opening a file that is already open first stores its records and gives up its entry.
            // This comes before the count is tested, so the reopened file does not need a second
            // slot.
            if (open) {
                Close(*open);
                openFiles.erase(openFiles.begin() + (open - openFiles.data()));
            }
            if (int(openFiles.size()) >= maxFiles) {
                error = kDiskNoSpace;
                break;
            }
            sOpenFile f;
            f.drive = drive;
            f.name = name;
            f.pab = pab;
            error = Open(f, flags, Video(uint16_t(pab + PAB_LENGTH)));
            if (error == kDiskOk) {
                // The PAB learns the real record length, which matters when the program asked with
                // 0 and took the file's own or the default.
                SetVideo(uint16_t(pab + PAB_LENGTH), f.file.recordLength);
                sectors = 1;
                openFiles.push_back(std::move(f));
            }
            break;
        }
        case OP_CLOSE:
            if (!open) {
                error = kDiskFileError;
                break;
            }
            // The entry goes even if the store fails. The host file is written only when the
            // records reached the image; a host file that cannot be written is reported as a
            // device error.
            error = Close(*open);
            sectors = 1;
            openFiles.erase(openFiles.begin() + (open - openFiles.data()));
            if (error == kDiskOk) {
                std::string why;
                if (!FlushDrive(drive, &why))
                    error = kDiskDeviceError;
            }
            break;
        case OP_READ:
            error = open ? ReadRecord(*open, pab) : kDiskFileError;
            sectors = 1;
            break;
        case OP_WRITE:
            error = open ? WriteRecord(*open, pab) : kDiskFileError;
            sectors = 1;
            break;
        case OP_RESTORE:
            if (!open) {
                error = kDiskFileError;
                break;
            }
            // Back to the first record. A relative file instead takes its position from the PAB's
            // record number.
            open->at = sVariablePosition();
            open->record = open->relative ? VideoWord(uint16_t(pab + PAB_RECORD)) : 0;
            break;
        case OP_LOAD:
            error = LoadProgram(drive, name, pab);
            // Time is charged by the count in the PAB, not by the bytes really moved: a count of
            // 1000 gives 1000 / 256 + 1 = 4 sectors.
            sectors = VideoWord(uint16_t(pab + PAB_RECORD)) / 256 + 1;
            break;
        case OP_SAVE:
            error = SaveProgram(drive, name, pab);
            sectors = VideoWord(uint16_t(pab + PAB_RECORD)) / 256 + 1;
            break;
        case OP_DELETE:
            if ((error = Writable(drive)) != kDiskOk)
                break;
            // The open entry is dropped without a Close, as storing its records would write the
            // file that is about to be deleted.
            if (open) {
                openFiles.erase(openFiles.begin() + (open - openFiles.data()));
                open = nullptr;
            }
            error = drives[drive - 1].disk.DeleteFile(name);
            if (error == kDiskOk) {
                std::string why;
                if (!FlushDrive(drive, &why))
                    error = kDiskDeviceError;
            }
            sectors = 2;
            break;
        case OP_STATUS:
            SetVideo(uint16_t(pab + PAB_STATUS), FileStatus(drive, name, open));
            break;
        default:  // SCRATCH (records cannot be taken out of a disk file) and anything else
            error = kDiskIllegal;
            break;
        }
    }
    // The low five bits are the program's flags and stay; the top three carry the error. Error 3
    // sets >60, and success clears whatever error an earlier request left.
    uint8_t now = Video(uint16_t(pab + PAB_FLAGS)) & 0x1F;
    SetVideo(uint16_t(pab + PAB_FLAGS), error == kDiskOk ? now : uint8_t(now | error << 5));
    Charge(sectors);
}

// Fills f with a whole copy of the file and checks it against what the PAB asks for. Later reads
// and writes work on that copy; the disk sees changes only through Store. The caller keeps f only
// when the result is kDiskOk.
eDiskError cDiskController::Open(sOpenFile& f, uint8_t flags, int recordLength)
{
    cDiskImage& disk = drives[f.drive - 1].disk;
    f.mode = flags & 0x06;
    f.relative = flags & FLAG_RELATIVE;
    bool variable = flags & FLAG_VARIABLE, internal = flags & FLAG_INTERNAL;
    if (f.relative && variable)
        return kDiskBadAttribute;
    // An empty name is the catalogue, which can only be read, as INT/FIX with record length 0 or
    // 38. It is built now, so changes to the disk while it is open do not show in it.
    if (f.name.empty()) {
        if (f.mode != MODE_INPUT || variable || !internal || (recordLength && recordLength != kCatalogRecord))
            return kDiskBadAttribute;
        MakeCatalogue(disk, &f.file, &f.data);
        return kDiskOk;
    }
    bool exists = disk.HasFile(f.name);
    if (exists) {
        eDiskError error = disk.ReadFile(f.name, &f.file, &f.data);
        if (error != kDiskOk)
            return error;
    }
    if (f.mode == MODE_INPUT && !exists)
        return kDiskFileError;
    if (f.mode == MODE_APPEND && !variable)
        return kDiskBadAttribute;
    if (f.mode != MODE_INPUT && Writable(f.drive) != kDiskOk)
        return kDiskProtected;
    if (exists) {
        if (f.mode != MODE_INPUT && (f.file.flags & kFileProtected))
            return kDiskProtected;
        // A length of 0 in the PAB accepts the length the file has. In output mode the old
        // attributes are not compared, as the file is replaced just below.
        if (f.mode != MODE_OUTPUT &&
            ((f.file.flags & kFileProgram) || bool(f.file.flags & kFileVariable) != variable ||
             bool(f.file.flags & kFileInternal) != internal ||
             (recordLength && recordLength != f.file.recordLength)))
            return kDiskBadAttribute;
    }
    // A new file, or any opened for output, starts empty and is written to the image at once, so a
    // full disk or directory is reported at the open and not at the first record.
    if (!exists || f.mode == MODE_OUTPUT) {
        int length = recordLength ? recordLength : 80;
        f.file = sDiskFile();
        f.file.name = f.name;
        f.file.flags = uint8_t((internal ? kFileInternal : 0) | (variable ? kFileVariable : 0));
        f.file.recordLength = uint8_t(length);
        // A variable record takes a length byte besides its data, hence length + 1: with sectors
        // of 256 bytes and length 80, 256 / 81 gives 3 records a sector.
        f.file.recordsPerSector = uint8_t(variable ? kDiskSectorSize / (length + 1) : RecordsPerSector(length));
        f.data.clear();
        eDiskError error = disk.WriteFile(f.file, f.data);
        if (error != kDiskOk)
            return error;
    }
    return kDiskOk;
}

namespace {

// A number as TI BASIC keeps it: radix 100 floating point, 8 bytes, the
// exponent byte >40 for units; a negative number has its first word negated.
void PutNumber(std::vector<uint8_t>* record, int value)
{
    uint8_t n[8] = {};
    int magnitude = value < 0 ? -value : value;
    if (magnitude) {
        int digits[3] = {magnitude / 10000, magnitude / 100 % 100, magnitude % 100};
        int first = digits[0] ? 0 : digits[1] ? 1 : 2;
        n[0] = uint8_t(0x40 + 2 - first);
        for (int i = first; i < 3; ++i)
            n[1 + i - first] = uint8_t(digits[i]);
        if (value < 0) {
            uint16_t word = uint16_t(-(n[0] << 8 | n[1]));
            n[0] = uint8_t(word >> 8);
            n[1] = uint8_t(word);
        }
    }
    record->push_back(8);
    record->insert(record->end(), n, n + 8);
}

}  // namespace

// The catalogue as TI's controller gives it, an INT/FIX 38 file: record 0
// the disk's name, 0, its sectors and its free sectors; then one record a
// file: its name, its type (1 DIS/FIX, 2 DIS/VAR, 3 INT/FIX, 4 INT/VAR,
// 5 PROGRAM; negative when protected), its sectors and its record length;
// empty records up to 127 files.
void cDiskController::MakeCatalogue(const cDiskImage& disk, sDiskFile* file, std::vector<uint8_t>* data)
{
    *file = sDiskFile();
    file->flags = kFileInternal;
    file->recordLength = kCatalogRecord;
    data->clear();
    std::vector<sDiskFile> files = disk.Files();
    // All records are made, used or not: record 0 describes the disk, so file i - 1 of the list
    // goes into record i.
    for (int i = 0; i <= kDiskMaxFiles; ++i) {
        std::vector<uint8_t> record;
        std::string name = i == 0 ? disk.VolumeName() : size_t(i) <= files.size() ? files[i - 1].name : "";
        record.push_back(uint8_t(name.size()));
        record.insert(record.end(), name.begin(), name.end());
        if (i == 0) {
            PutNumber(&record, 0);
            PutNumber(&record, disk.SectorCount());
            PutNumber(&record, disk.FreeSectors());
        } else if (size_t(i) <= files.size()) {
            const sDiskFile& f = files[i - 1];
            // The type is built from bits: 1, plus 2 for internal, plus 1 for variable, so INT/VAR
            // gives 4. PROGRAM is tested first, since it overrides the other two.
            int type = (f.flags & kFileProgram) ? 5 : 1 + ((f.flags & kFileInternal) ? 2 : 0) + ((f.flags & kFileVariable) ? 1 : 0);
            PutNumber(&record, (f.flags & kFileProtected) ? -type : type);
            // The extra sector is the file's own descriptor, which the header's count leaves out.
            PutNumber(&record, f.sectors + 1);
            PutNumber(&record, (f.flags & kFileProgram) ? 0 : f.recordLength);
        } else {
            for (int k = 0; k < 3; ++k)
                PutNumber(&record, 0);
        }
        WriteFixedRecord(file, data, i, record.data(), int(record.size()));
    }
}

// Writes the open file's records to the disk (in memory); the host file
// follows at the close.
eDiskError cDiskController::Store(sOpenFile& f)
{
    // A file opened for input has nothing to store, and without a disk there is nowhere to put it;
    // both count as success.
    if (f.mode == MODE_INPUT || !IsInserted(f.drive))
        return kDiskOk;
    return drives[f.drive - 1].disk.WriteFile(f.file, f.data);
}

// Only stores the records: removing the entry from openFiles and flushing the host file are the
// caller's part.
eDiskError cDiskController::Close(sOpenFile& f)
{
    return Store(f);
}

// Copies one record into the video buffer the PAB names and sets the PAB's count to its length.
// Past the end it returns before touching the buffer, the count or the position.
eDiskError cDiskController::ReadRecord(sOpenFile& f, uint16_t pab)
{
    if (f.mode == MODE_OUTPUT || f.mode == MODE_APPEND)
        return kDiskIllegal;
    std::vector<uint8_t> record;
    if (f.file.flags & kFileVariable) {
        if (!ReadVariableRecord(f.file, f.data, &f.at, &record))
            return kDiskPastEnd;
    } else {
        // A relative file reads the record the PAB asks for, others the one after the last. Either
        // way the PAB gets the next number: after record 7 it holds 8, so a program that leaves it
        // alone reads on in order.
        int index = f.relative ? VideoWord(uint16_t(pab + PAB_RECORD))
                               : f.record;
        if (!ReadFixedRecord(f.file, f.data, index, &record))
            return kDiskPastEnd;
        f.record = index + 1;
        SetVideoWord(uint16_t(pab + PAB_RECORD), uint16_t(f.record));
    }
    uint16_t buffer = VideoWord(uint16_t(pab + PAB_BUFFER));
    for (size_t i = 0; i < record.size(); ++i)
        SetVideo(uint16_t(buffer + i), record[i]);
    SetVideo(uint16_t(pab + PAB_COUNT), uint8_t(record.size()));
    return kDiskOk;
}

// Changes the open file's copy; the disk image is brought up to date here only when the number of
// sectors changes, otherwise at the close or the next Flush.
eDiskError cDiskController::WriteRecord(sOpenFile& f, uint16_t pab)
{
    if (f.mode == MODE_INPUT)
        return kDiskIllegal;
    uint16_t buffer = VideoWord(uint16_t(pab + PAB_BUFFER));
    bool variable = f.file.flags & kFileVariable;
    // A variable record has the length the PAB gives, cut to the file's maximum. A fixed one is
    // taken from the buffer at full length whatever the PAB's count says.
    int length = variable ? std::min<int>(Video(uint16_t(pab + PAB_COUNT)), f.file.recordLength) : f.file.recordLength;
    std::vector<uint8_t> record(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        record[size_t(i)] = Video(uint16_t(buffer + i));
    // The header and the size of the data are noted so the write can be undone if the disk turns
    // out to be full; update mode on a variable file also needs the whole old data, since it is
    // rebuilt.
    sDiskFile before = f.file;
    size_t sizeBefore = f.data.size();
    std::vector<uint8_t> kept;
    int index = 0;
    if (variable) {
        if (f.mode == MODE_UPDATE) {
            // A record written in update mode ends the file there, as on TI's controller.
            kept = f.data;
            sDiskFile rebuilt = f.file;
            rebuilt.sectors = 0;
            rebuilt.eofOffset = 0;
            rebuilt.level3Records = 0;
            std::vector<uint8_t> data, old;
            sVariablePosition at;
            // Copies the records in front of the current position into an empty file and leaves
            // out the rest. With five records of which two have been read, the new one becomes the
            // third and last.
            while (!(at.sector == f.at.sector && at.offset == f.at.offset) &&
                   ReadVariableRecord(f.file, f.data, &at, &old))
                AppendVariableRecord(&rebuilt, &data, old.data(), int(old.size()));
            f.file = rebuilt;
            f.data = data;
        }
        AppendVariableRecord(&f.file, &f.data, record.data(), length);
        if (f.mode == MODE_UPDATE) {
            // The position moves behind the record just written, so the next write in update mode
            // keeps it and adds after it.
            f.at.sector = f.file.sectors - 1;
            f.at.offset = f.file.eofOffset;
        }
    } else {
        index = f.relative ? VideoWord(uint16_t(pab + PAB_RECORD))
                           : f.record;
        WriteFixedRecord(&f.file, &f.data, index, record.data(), length);
    }
    // A file that grows needs its sectors now, so a full disk is said at
    // the write that does not fit.
    if (f.file.sectors != before.sectors) {
        eDiskError error = Store(f);
        if (error != kDiskOk) {
            f.file = before;
            if (!kept.empty())
                f.data = kept;
            else
                f.data.resize(sizeBefore);
            return error;
        }
    }
    // Reached only after a successful write, so a refused record leaves the file's and the PAB's
    // record numbers where they were.
    if (!variable) {
        f.record = index + 1;
        SetVideoWord(uint16_t(pab + PAB_RECORD), uint16_t(f.record));
    }
    return kDiskOk;
}

// LOAD: the program into video memory at the PAB's buffer, no more than
// the PAB's count of bytes.
eDiskError cDiskController::LoadProgram(int drive, const std::string& name, uint16_t pab)
{
    sDiskFile file;
    std::vector<uint8_t> data;
    eDiskError error = drives[drive - 1].disk.ReadFile(name, &file, &data);
    if (error != kDiskOk)
        return error;
    if (!(file.flags & kFileProgram))
        return kDiskBadAttribute;
    std::vector<uint8_t> bytes = FileBytes(file, data);
    uint16_t buffer = VideoWord(uint16_t(pab + PAB_BUFFER));
    int room = VideoWord(uint16_t(pab + PAB_RECORD));
    // Tested before the first byte is copied: a program too large for the room leaves video memory
    // unchanged.
    if (int(bytes.size()) > room)
        return kDiskNoSpace;
    for (size_t i = 0; i < bytes.size(); ++i)
        SetVideo(uint16_t(buffer + i), bytes[i]);
    return kDiskOk;
}

// Makes a PROGRAM file from the PAB's count of bytes and writes the host file at once, as a SAVE
// has no close after it that would do so.
eDiskError cDiskController::SaveProgram(int drive, const std::string& name, uint16_t pab)
{
    if (eDiskError error = Writable(drive); error != kDiskOk)
        return error;
    uint16_t buffer = VideoWord(uint16_t(pab + PAB_BUFFER));
    int count = VideoWord(uint16_t(pab + PAB_RECORD));
    std::vector<uint8_t> bytes(static_cast<size_t>(count)), data;
    for (int i = 0; i < count; ++i)
        bytes[size_t(i)] = Video(uint16_t(buffer + i));
    sDiskFile file;
    file.name = name;
    std::string why;
    if (!MakeFileFromBytes("PROGRAM", bytes, &file, &data, &why))
        return kDiskNoSpace;
    eDiskError error = drives[drive - 1].disk.WriteFile(file, data);
    if (error == kDiskOk && !FlushDrive(drive, &why))
        error = kDiskDeviceError;
    return error;
}

// Builds the answer for STATUS without changing anything. A missing file still reports a full disk
// beside STATUS_MISSING.
uint8_t cDiskController::FileStatus(int drive, const std::string& name, const sOpenFile* f) const
{
    const cDiskImage& disk = drives[drive - 1].disk;
    sDiskFile file;
    std::vector<uint8_t> data;
    uint8_t status = disk.FreeSectors() == 0 ? STATUS_FULL : 0;
    // For an open file the header in memory counts, since the image may not have its latest
    // records yet.
    if (f) {
        file = f->file;
    } else if (disk.ReadFile(name, &file, &data) != kDiskOk) {
        return uint8_t(status | STATUS_MISSING);
    }
    if (file.flags & kFileProtected || Writable(drive) != kDiskOk)
        status |= STATUS_PROTECTED;
    if (file.flags & kFileInternal)
        status |= STATUS_INTERNAL;
    if (file.flags & kFileProgram)
        status |= STATUS_PROGRAM;
    if (file.flags & kFileVariable)
        status |= STATUS_VARIABLE;
    if (f) {
        std::vector<uint8_t> record;
        // The end is found by trying to read one more variable record from a copy of the position,
        // so asking for the status does not skip a record.
        sVariablePosition at = f->at;
        bool end = (file.flags & kFileVariable) ? !ReadVariableRecord(file, f->data, &at, &record)
                                                 : f->record >= file.level3Records;
        if (end)
            status |= STATUS_END;
    }
    return status;
}

// ---------------------------------------------------------------------------
// Level 2: the parameters in >834A->8351, the error in >8350 (0 for none).

void cDiskController::SectorRequest()
{
    int drive = Pad(0x834C);
    bool read = Pad(0x834D) != 0;
    uint16_t buffer = PadWord(0x834E);
    // Read before the answer goes into >8350, which overwrites its high byte; the sector number is
    // handed back in >834A.
    int sector = PadWord(0x8350);
    uint8_t bytes[kDiskSectorSize];
    eDiskError error = kDiskOk;
    if (!IsInserted(drive)) {
        error = kDiskDeviceError;
    } else if (read) {
        if (!drives[drive - 1].disk.ReadSector(sector, bytes))
            error = kDiskDeviceError;
        else
            for (int i = 0; i < kDiskSectorSize; ++i)
                SetVideo(uint16_t(buffer + i), bytes[i]);
    } else if ((error = Writable(drive)) == kDiskOk) {
        // Reached only for an inserted, writable disk: the assignment in the condition keeps the
        // reason when it is refused.
        for (int i = 0; i < kDiskSectorSize; ++i)
            bytes[i] = Video(uint16_t(buffer + i));
        if (!drives[drive - 1].disk.WriteSector(sector, bytes))
            error = kDiskDeviceError;
    }
    SetPadWord(0x834A, uint16_t(sector));
    SetPad(0x8350, Level2Code(error));
    Charge(1);
    // Sector writes come by the hundred from disk copiers: the image file
    // follows at the next close, eject, change of game or the end.
}

// A level 2 change other than a sector's goes to the image file at once.
eDiskError cDiskController::Written(int drive, eDiskError error)
{
    std::string why;
    if (error == kDiskOk && IsInserted(drive) && !FlushDrive(drive, &why))
        return kDiskDeviceError;
    return error;
}

// A fresh file system on the disk, its size and name kept.
void cDiskController::FormatRequest()
{
    int drive = Pad(0x834C);
    // IsInserted must come first, as Writable indexes the drives without a check of its own.
    eDiskError error = !IsInserted(drive) ? kDiskDeviceError : Writable(drive);
    if (error == kDiskOk) {
        cDiskImage& disk = drives[drive - 1].disk;
        std::string name = disk.VolumeName(), why;
        cDiskImage fresh;
        // The new file system is made in a separate image, so a failure leaves the old disk as it
        // was. A volume name that is not valid is replaced by BLANK.
        if (!fresh.Format(disk.SectorCount(), cDiskImage::IsValidName(name) ? name : "BLANK", &why))
            error = kDiskDeviceError;
        else {
            disk = fresh;
            SetPadWord(0x834A, uint16_t(disk.SectorCount()));
        }
        // These entries are erased without Close: storing them would write files of the old disk
        // onto the fresh one.
        for (size_t i = openFiles.size(); i-- > 0;)
            if (openFiles[i].drive == drive)
                openFiles.erase(openFiles.begin() + long(i));
        error = Written(drive, error);
    }
    SetPad(0x8350, Level2Code(error));
    // Time goes by the size of the disk: 360 sectors are charged as 45.
    Charge(error == kDiskOk ? drives[drive - 1].disk.SectorCount() / 8 : 0);
}

void cDiskController::ProtectRequest()
{
    int drive = Pad(0x834C);
    std::string name = VideoName(PadWord(0x834E), kDiskNameLength);
    // Names come padded with blanks to their full length. For one that is all blanks the search
    // gives npos, and npos + 1 is 0, so the whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    // Only the host file's state is tested here and not the disk's own protection, unlike the
    // other changes, which ask Writable.
    eDiskError error = !IsInserted(drive) ? kDiskDeviceError : drives[drive - 1].readOnly ? kDiskProtected
                     : drives[drive - 1].disk.ProtectFile(name, Pad(0x834D) != 0);
    error = Written(drive, error);
    SetPad(0x8350, Level2Code(error));
    Charge(1);
}

void cDiskController::RenameRequest()
{
    int drive = Pad(0x834C);
    std::string to = VideoName(PadWord(0x834E), kDiskNameLength);
    std::string from = VideoName(PadWord(0x8350), kDiskNameLength);
    to.erase(to.find_last_not_of(' ') + 1);
    from.erase(from.find_last_not_of(' ') + 1);
    eDiskError error = !IsInserted(drive) ? kDiskDeviceError : Writable(drive);
    if (error == kDiskOk)
        error = Written(drive, drives[drive - 1].disk.RenameFile(from, to));
    SetPad(0x8350, Level2Code(error));
    Charge(2);
}

// File input and output by sectors: >834C the drive, >834D the sectors (0:
// the file's descriptor), >834E the name in video memory, >8350 where in
// the scratchpad the block lies: its video buffer, the first sector, then
// the descriptor's status, records per sector, end-of-file offset, record
// length and level 3 records.
void cDiskController::DirectFile(bool output)
{
    int drive = Pad(0x834C);
    int count = Pad(0x834D);
    std::string name = VideoName(PadWord(0x834E), kDiskNameLength);
    name.erase(name.find_last_not_of(' ') + 1);
    // The byte at >8350 is the low half of a scratchpad address: >20 means a block at >8320. It is
    // read now because the error replaces it at the end.
    int block = 0x8300 | Pad(0x8350);
    uint16_t buffer = PadWord(block);
    int first = PadWord(block + 2);
    eDiskError error = !IsInserted(drive) ? kDiskDeviceError : output ? Writable(drive) : kDiskOk;
    int moved = 0;
    if (error == kDiskOk) {
        cDiskImage& disk = drives[drive - 1].disk;
        sDiskFile file;
        std::vector<uint8_t> data;
        // Output with a count of 0 creates the file: the block gives its descriptor and size, and
        // the sectors are zeros until later calls with a count fill them in.
        if (output && count == 0) {
            file.name = name;
            file.sectors = uint16_t(first);
            file.flags = Pad(block + 4);
            file.recordsPerSector = Pad(block + 5);
            file.eofOffset = Pad(block + 6);
            file.recordLength = Pad(block + 7);
            file.level3Records = PadWord(block + 8);
            data.assign(size_t(file.sectors) * kDiskSectorSize, 0);
            error = disk.WriteFile(file, data);
        } else if ((error = disk.ReadFile(name, &file, &data)) == kDiskOk) {
            if (count == 0) {
                SetPadWord(block + 2, file.sectors);
                SetPad(block + 4, file.flags);
                SetPad(block + 5, file.recordsPerSector);
                SetPad(block + 6, file.eofOffset);
                SetPad(block + 7, file.recordLength);
                SetPadWord(block + 8, file.level3Records);
            } else if (first + count > file.sectors) {
                error = kDiskPastEnd;
            } else {
                for (int s = 0; s < count; ++s)
                    for (int i = 0; i < kDiskSectorSize; ++i) {
                        size_t at = size_t(first + s) * kDiskSectorSize + size_t(i);
                        uint16_t video = uint16_t(buffer + s * kDiskSectorSize + i);
                        if (output)
                            data[at] = Video(video);
                        else
                            SetVideo(video, data[at]);
                    }
                // Output patches the sectors in a copy of the whole file, which therefore has to
                // be written back as a whole.
                if (output)
                    error = disk.WriteFile(file, data);
                moved = count;
            }
        }
        if (output)
            error = Written(drive, error);
    }
    // Tells the program how many sectors were moved; a descriptor request leaves 0 here.
    SetPad(0x834D, uint8_t(moved));
    SetPad(0x8350, Level2Code(error));
    Charge(moved + 1);
}

// ---------------------------------------------------------------------------
// State: version 1, the number of files, each drive's path (16-bit length
// and bytes), then the open files: drive, name, PAB address, mode, relative,
// the next fixed record, the next variable record's sector and offset.
// Little-endian, as memory image chunks are.

namespace {

constexpr uint8_t kStateVersion = 1;

void Put16LE(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Reads the state from front to back without running over the end. A read past it gives 0 or an
// empty text and clears ok, which stays cleared, so a caller can read several fields and test
// once.
struct sStateReader {
    const std::vector<uint8_t>& in;
    size_t at = 0;
    bool ok = true;
    int Byte()
    {
        if (at >= in.size()) {
            ok = false;
            return 0;
        }
        return in[at++];
    }
    int Word()
    {
        // Two statements fix the order of the reads: bytes >34, >12 must give >1234.
        int low = Byte();
        return low | Byte() << 8;
    }
    std::string Text(int length)
    {
        if (at + size_t(length) > in.size()) {
            ok = false;
            return std::string();
        }
        std::string text(in.begin() + long(at), in.begin() + long(at + size_t(length)));
        at += size_t(length);
        return text;
    }
};

// An open file as the state describes it: its identity and position without the contents, which
// RestoreState reads from the disk again.
struct sOpenState {
    int drive;
    std::string name;
    uint16_t pab;
    uint8_t mode;
    bool relative;
    int record, sector, offset;
};

// Takes the block apart and checks it without touching the card. The order of the reads has to
// mirror SaveState exactly.
bool ParseState(const std::vector<uint8_t>& block, int* files, std::string paths[kDiskDrives],
                std::vector<sOpenState>* open)
{
    sStateReader r{block};
    if (r.Byte() != kStateVersion)
        return false;
    *files = r.Byte();
    if (*files < 1 || *files > 16)
        return false;
    for (int d = 0; d < kDiskDrives; ++d)
        paths[d] = r.Text(r.Word());
    int count = r.Byte();
    for (int i = 0; i < count && r.ok; ++i) {
        sOpenState f;
        f.drive = r.Byte();
        f.name = r.Text(r.Byte());
        f.pab = uint16_t(r.Word());
        f.mode = uint8_t(r.Byte());
        f.relative = r.Byte() != 0;
        f.record = r.Word();
        f.sector = r.Word();
        f.offset = r.Word();
        // Modes are the even values 0 to 6. The drive is checked because RestoreState uses it as
        // an index.
        if (f.drive < 1 || f.drive > kDiskDrives || !cDiskImage::IsValidName(f.name) || f.mode > 6 || (f.mode & 1) ||
            f.offset > kDiskSectorSize)
            return false;
        open->push_back(f);
    }
    // Valid only if the block was used up to its last byte, with nothing left over, and holds no
    // more open files than the limit it names.
    return r.ok && r.at == block.size() && count <= *files;
}

}  // namespace

std::vector<uint8_t> cDiskController::SaveState()
{
    std::vector<uint8_t> out;
    // A card with no disk, no open file and the usual three buffers has nothing worth keeping and
    // gives an empty block, which RestoreState understands.
    bool any = !openFiles.empty() || maxFiles != 3;
    for (int d = 1; d <= kDiskDrives; ++d)
        any = any || IsInserted(d);
    if (!any)
        return out;
    std::string why;
    // The state holds paths and positions but no contents, so the host files must have the latest
    // records before it is of use.
    Flush(&why);
    out.push_back(kStateVersion);
    out.push_back(uint8_t(maxFiles));
    for (const sDrive& d : drives) {
        Put16LE(out, int(d.path.size()));
        out.insert(out.end(), d.path.begin(), d.path.end());
    }
    out.push_back(uint8_t(openFiles.size()));
    for (const sOpenFile& f : openFiles) {
        out.push_back(uint8_t(f.drive));
        out.push_back(uint8_t(f.name.size()));
        out.insert(out.end(), f.name.begin(), f.name.end());
        Put16LE(out, f.pab);
        out.push_back(f.mode);
        out.push_back(f.relative ? 1 : 0);
        Put16LE(out, f.record);
        Put16LE(out, f.at.sector);
        Put16LE(out, f.at.offset);
    }
    return out;
}

// Answers whether RestoreState would accept the block, by the same parser and without changing the
// card.
bool cDiskController::CanRestoreState(const std::vector<uint8_t>& block)
{
    int files;
    std::string paths[kDiskDrives];
    std::vector<sOpenState> open;
    return block.empty() || ParseState(block, &files, paths, &open);
}

void cDiskController::RestoreState(const std::vector<uint8_t>& block, std::vector<std::string>* missing)
{
    int files = 3;
    std::string paths[kDiskDrives];
    std::vector<sOpenState> open;
    // The TI's memory no longer knows the files that were open.
    CloseAll();
    if (block.empty()) {
        maxFiles = 3;
        return;  // an image without disks leaves the drives as they are
    }
    // Everything is parsed before a drive is changed, so a bad block leaves the disks and the file
    // limit alone; the open files are closed by then.
    if (!ParseState(block, &files, paths, &open))
        return;
    maxFiles = files;
    for (int d = 1; d <= kDiskDrives; ++d) {
        const std::string& path = paths[d - 1];
        // A drive that already holds the path keeps its disk, with changes not yet flushed. An
        // empty path in the block differs from a filled drive's and so ejects it.
        if (path == drives[d - 1].path)
            continue;
        Eject(d);
        std::string why;
        if (!path.empty() && !Insert(d, path, &why))
            missing->push_back("DSK" + std::to_string(d) + " " + path + " is no longer there");
    }
    for (const sOpenState& s : open) {
        sOpenFile f;
        f.drive = s.drive;
        f.name = s.name;
        f.pab = s.pab;
        f.mode = s.mode;
        f.relative = s.relative;
        f.record = s.record;
        f.at.sector = s.sector;
        f.at.offset = s.offset;
        // Files are read after all drives are settled, since they come from the disks just
        // inserted. One that cannot be read is named in missing and left out, and the others are
        // still restored.
        if (!IsInserted(s.drive) || drives[s.drive - 1].disk.ReadFile(s.name, &f.file, &f.data) != kDiskOk) {
            missing->push_back("DSK" + std::to_string(s.drive) + "." + s.name + " is no longer there");
            continue;
        }
        openFiles.push_back(std::move(f));
    }
}

// ---------------------------------------------------------------------------

cDiskController* AttachDiskController(cTI994A* console, const uint8_t* rom, size_t size)
{
    cDiskController* card = new cDiskController(rom, size, console->GetVDP()->vram);
    console->RegisterDevice(card);
    // Looks the card up again to learn whether it got its CRU slot. If not, the ROM is deleted
    // here too, since the card's destructor does not free it, and it must go first because the
    // card holds the pointer.
    if (console->GetDevice(kDiskControllerCRU >> 8) != card) {
        delete card->GetROM();
        delete card;
        return nullptr;
    }
    return card;
}
