// The .rpk reader of a build without libzip and tinyxml2 (the handheld's
// cross build): every archive is refused with the reason.
#include "rpk_archive.h"

bool ReadRpk(const std::string& path, sRpkLayout*, std::string* error, bool)
{
    *error = path + ": this build of zembra-cart reads no .rpk archives (it was built without libzip)";
    return false;
}
