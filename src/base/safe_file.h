// Replacing a file without ever losing it: the new contents go to a temporary
// file beside the target, which is renamed over the target only once it is
// complete and on disk, and the directory is synced after the rename. A
// failed or abandoned write, a kill or a power cut leaves the previous file
// or the complete new one, never an empty or torn file.
//
// The temporary file has no name while it is written (O_TMPFILE) where the
// file system allows, so a writer that dies leaves nothing behind. Elsewhere
// it is "<target>.tmp-NNNNNN", locked while in use; the next write of the
// same target removes such files that nobody holds any more.
//
//     cSafeFile out;
//     if (!out.Open(path))
//         return false;
//     fwrite(..., out.File());
//     return out.Commit();
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

class cSafeFile {
public:
    cSafeFile() = default;
    ~cSafeFile();  // discards an uncommitted file
    cSafeFile(const cSafeFile&) = delete;
    cSafeFile& operator=(const cSafeFile&) = delete;

    // Creates the temporary file in the target's directory and opens it for
    // binary writing (seeking works). An existing target's permission bits
    // carry over; a new file gets the usual 0666 less the umask. Discards
    // whatever this object had open before. False, with errno set, when the
    // temporary file cannot be created (missing or unwritable directory).
    bool Open(const char* target);

    // The stream to write to; null when nothing is open.
    FILE* File() const { return m_File; }
    bool IsOpen() const { return m_File != nullptr; }
    const char* Target() const { return m_Target.c_str(); }

    // Flushes, syncs and closes the temporary file and renames it over the
    // target. False, with errno set, the temporary file removed and the
    // target untouched, when any write failed or the rename did not happen.
    bool Commit();

    // Closes and removes the temporary file; the target is untouched.
    void Discard();

    // Removes from `directory` the named temporary files of writers that
    // died, of any target: files named "<name>.tmp-NNNNNN" that nobody holds
    // and that were last written before `before` (a writer that is still at
    // work holds its file, and one that started since is newer). Nothing
    // else is touched. Returns how many went.
    static int RemoveStrays(const char* directory, time_t before);

    // Always uses named temporary files, as on a file system without
    // O_TMPFILE (for tests of that path).
    static void UseNamedTemporaries(bool on);

private:
    FILE*       m_File = nullptr;
    std::string m_Target;
    std::string m_Temporary;
};
