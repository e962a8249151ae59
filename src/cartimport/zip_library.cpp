#include "zip_library.h"

#include <dlfcn.h>

namespace {

struct sLoadedZipLibrary {
    sZipLibrary functions{};
    std::string failure;  // empty once every function was found
};

template <typename Function>
bool Bind(void* library, const char* name, Function* function, std::string* failure)
{
    void* address = dlsym(library, name);
    if (!address) {
        *failure = std::string("libzip lacks ") + name;
        return false;
    }
    *function = reinterpret_cast<Function>(address);
    return true;
}

sLoadedZipLibrary Load()
{
    sLoadedZipLibrary loaded;
    // Kept loaded for the rest of the run: the next archive needs it again.
    void* library = dlopen(ZEMBRA_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        loaded.failure = std::string("cannot load libzip (") + (reason ? reason : ZEMBRA_LIBZIP_SONAME) + ")";
        return loaded;
    }
    sZipLibrary& f = loaded.functions;
    std::string& why = loaded.failure;
    bool complete = Bind(library, "zip_open", &f.open, &why) && Bind(library, "zip_discard", &f.discard, &why) &&
                    Bind(library, "zip_name_locate", &f.name_locate, &why) &&
                    Bind(library, "zip_stat_init", &f.stat_init, &why) &&
                    Bind(library, "zip_stat_index", &f.stat_index, &why) &&
                    Bind(library, "zip_fopen_index", &f.fopen_index, &why) &&
                    Bind(library, "zip_fread", &f.fread, &why) && Bind(library, "zip_fclose", &f.fclose, &why) &&
                    Bind(library, "zip_strerror", &f.strerror, &why) &&
                    Bind(library, "zip_file_strerror", &f.file_strerror, &why) &&
                    Bind(library, "zip_error_init_with_code", &f.error_init_with_code, &why) &&
                    Bind(library, "zip_error_strerror", &f.error_strerror, &why) &&
                    Bind(library, "zip_error_fini", &f.error_fini, &why);
    if (!complete)
        dlclose(library);
    return loaded;
}

}  // namespace

const sZipLibrary* ZipLibrary(std::string* error)
{
    static const sLoadedZipLibrary loaded = Load();
    if (!loaded.failure.empty()) {
        *error = loaded.failure;
        return nullptr;
    }
    return &loaded.functions;
}
