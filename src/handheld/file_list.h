// The one list of host directory entries that the file requester shows and
// the on-screen keyboard's skin choice reads: ".." first, directories before
// files, names compared without regard to letter case.
#pragma once

#include "cartimport/dump_files.h"
#include "handheld/file_type.h"

#include <string>
#include <vector>

constexpr int FILE_LIST_MAX = 2048;
constexpr size_t FILE_NAME_MAX = 255;

struct FileEntry {
    bool is_directory;
    std::string name;  // a directory's name ends in "/"
    FileType type;     // what a file is loaded as; FILE_OTHER for a directory
};

// The entries in display order.
extern std::vector<FileEntry> file_list;

// The kind of a file by the text after the last "." of its name, any case.
FileType file_type_of(const char* name);

// Fills `file_list` for `path` (which ends in "/") and the kind of file asked
// for: a synthetic ".." first unless the path is exactly "./", then the
// sub-directories and the files of that kind (".zip" files as well for
// memory images, cheats and settings), hidden names skipped, at most
// FILE_LIST_MAX entries in all. A directory that cannot be opened gives ".."
// alone. Cartridges are also the dumps users keep: ".rpk" archives, and
// the raw dumps NAMEC.bin, NAMED.bin, NAMEG.bin, NAME8.bin and NAME9.bin of
// one cartridge (and a lone NAME.bin), listed once as "NAME.bin", and
// the saved states (".img") that load with theirs.
void list_directory(const char* path, FileType kind);

// The kind a file is loaded as: its file_type_of, except that an ".rpk"
// archive and a raw dump (NAMEC.bin ...) are cartridges.
FileType loaded_kind_of(const char* path);

// Only the sub-directories of `path`, in the same order, at most `max_count`
// (and FILE_LIST_MAX) names, each with its "/".
std::vector<std::string> list_subdirectories(const char* path, int max_count);

// Removes entry `index` from the list; the ones after it move up.
void file_list_remove(int index);

// The sort key of a name: a to z in upper case; a byte of 0x81 to 0x9F or
// 0xE0 to 0xEF starts a two-byte character whose second byte is kept.
std::string file_name_key(const std::string& name);
