// Replacing a file without ever losing it: the new contents go to a temporary
// file beside the target, which is renamed over the target only once it is
// complete and on disk. A failed or abandoned write leaves the previous file
// exactly as it was.
//
//     cSafeFile out;
//     if (!out.Open(path))
//         return false;
//     fwrite(..., out.File());
//     return out.Commit();
#pragma once

#include <cstdio>
#include <string>

class cSafeFile {
public:
    cSafeFile() = default;
    ~cSafeFile();  // discards an uncommitted file
    cSafeFile(const cSafeFile&) = delete;
    cSafeFile& operator=(const cSafeFile&) = delete;

    // Creates "<target>.tmp-NNNNNN" in the target's directory and opens it
    // for binary writing (seeking works). An existing target's permission
    // bits carry over; a new file gets the usual 0666 less the umask.
    // Discards whatever this object had open before. False when the
    // temporary file cannot be created (missing or unwritable directory).
    bool Open(const char* target);

    // The stream to write to; null when nothing is open.
    FILE* File() const { return m_File; }
    bool IsOpen() const { return m_File != nullptr; }
    const char* Target() const { return m_Target.c_str(); }

    // Flushes, syncs and closes the temporary file and renames it over the
    // target. False, with the temporary file removed and the target
    // untouched, when any write failed or the rename did not happen.
    bool Commit();

    // Closes and removes the temporary file; the target is untouched.
    void Discard();

private:
    FILE*       m_File = nullptr;
    std::string m_Target;
    std::string m_Temporary;
};
