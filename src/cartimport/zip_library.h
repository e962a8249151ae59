// The libzip functions the .rpk reader calls. libzip and what it needs in
// turn (a crypto library, several compressors) are loaded when the first
// archive is opened, not at program start: a run that reads no archive does
// not pay for resolving their symbols.
#pragma once

#include <string>

#include <zip.h>

struct sZipLibrary {
    decltype(&::zip_open)                open;
    decltype(&::zip_discard)             discard;
    decltype(&::zip_name_locate)         name_locate;
    decltype(&::zip_stat_init)           stat_init;
    decltype(&::zip_stat_index)          stat_index;
    decltype(&::zip_fopen_index)         fopen_index;
    decltype(&::zip_fread)               fread;
    decltype(&::zip_fclose)              fclose;
    decltype(&::zip_strerror)            strerror;
    decltype(&::zip_file_strerror)       file_strerror;
    decltype(&::zip_error_init_with_code) error_init_with_code;
    decltype(&::zip_error_strerror)      error_strerror;
    decltype(&::zip_error_fini)          error_fini;
};

// The library, loaded on the first call. Null, with the loader's reason in
// *error, when it cannot be loaded or lacks one of the functions; a later
// call tries no more and gives the same reason.
const sZipLibrary* ZipLibrary(std::string* error);
