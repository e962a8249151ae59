// Memory image files (written and read by cTI994A::SaveImage and LoadImage).
#pragma once

// True when the file is a memory image whose checksum does not match (or
// that was cut short of it): what the slot list shows as damaged without
// loading it. An image without a checksum, or a file that cannot be read,
// is not.
bool MemoryImageIsDamaged(const char* fileName);
