#include "handheld/file_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <set>

std::vector<FileEntry> file_list;

namespace {

// The shuffle's own generator, so a run with the same inputs lists the same
// way every time while names equal but for case may change places between
// listings.
uint32_t shuffle_state = 0x2545F491u;

uint32_t next_random()
{
    shuffle_state ^= shuffle_state << 13;
    shuffle_state ^= shuffle_state >> 17;
    shuffle_state ^= shuffle_state << 5;
    return shuffle_state;
}

// Byte-wise as signed 8-bit values, the shorter key's end included.
int compare_keys(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size()) + 1;
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<int8_t>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<int8_t>(i < b.size() ? b[i] : 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool is_directory_entry(const char* path, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    std::string full = std::string(path) + entry->d_name;
    struct stat info;
    return stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool listed_file(const char* name, FileType kind)
{
    const FileType type = file_type_of(name);
    if (type == kind)
        return true;
    // Saved states load with the cartridge they were saved with.
    if (type == FILE_IMAGE && kind == FILE_CARTRIDGE)
        return true;
    return type == FILE_ZIP && (kind == FILE_IMAGE || kind == FILE_CHEATS || kind == FILE_SETTINGS);
}

}  // namespace

FileType file_type_of(const char* name)
{
    static const struct {
        const char* extension;
        FileType type;
    } kinds[] = {
        {"ctg", FILE_CARTRIDGE}, {"img", FILE_IMAGE}, {"kbd", FILE_KEYMAP}, {"joy", FILE_JOYSTICK},
        {"cht", FILE_CHEATS},    {"zip", FILE_ZIP},   {"set", FILE_SETTINGS}, {"dsk", FILE_DISK},
    };
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return FILE_OTHER;
    for (const auto& kind : kinds)
        if (strcasecmp(dot + 1, kind.extension) == 0)
            return kind.type;
    return FILE_OTHER;
}

std::string file_name_key(const std::string& name)
{
    std::string key = name;
    for (size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF))
            ++i;  // the second byte of a two-byte character stays
        else if (c >= 'a' && c <= 'z')
            key[i] = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

FileType loaded_kind_of(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    std::string family;
    if (is_rpk_archive(name) || dump_family_of(name, &family))
        return FILE_CARTRIDGE;
    return file_type_of(name);
}

void list_directory(const char* path, FileType kind)
{
    file_list.clear();
    const bool with_parent = std::strcmp(path, "./") != 0;
    if (with_parent)
        file_list.push_back({true, "..", FILE_OTHER});
    std::set<std::string> dump_families;
    if (DIR* dir = opendir(path)) {
        while (static_cast<int>(file_list.size()) < FILE_LIST_MAX) {
            const dirent* entry = readdir(dir);
            if (!entry)
                break;
            if (entry->d_name[0] == '.')
                continue;
            std::string name(entry->d_name, strnlen(entry->d_name, FILE_NAME_MAX));
            if (is_directory_entry(path, entry)) {
                if (name.size() == FILE_NAME_MAX)
                    name.pop_back();
                file_list.push_back({true, name + "/", FILE_OTHER});
            } else if (listed_file(entry->d_name, kind)) {
                file_list.push_back({false, name, file_type_of(entry->d_name)});
            } else if (kind == FILE_CARTRIDGE && is_rpk_archive(entry->d_name)) {
                file_list.push_back({false, name, FILE_CARTRIDGE});
            } else if (std::string family; kind == FILE_CARTRIDGE && dump_family_of(name.c_str(), &family)) {
                if (dump_families.insert(family).second)
                    file_list.push_back({false, family + ".bin", FILE_CARTRIDGE});
            }
        }
        closedir(dir);
    }
    const auto first = file_list.begin() + (with_parent ? 1 : 0);
    const auto count = static_cast<size_t>(file_list.end() - first);
    for (size_t i = 0; i < count; ++i)
        std::swap(first[static_cast<long>(i)], first[static_cast<long>(next_random() % count)]);
    std::sort(first, file_list.end(), [](const FileEntry& a, const FileEntry& b) {
        if (a.is_directory != b.is_directory)
            return a.is_directory;
        return compare_keys(file_name_key(a.name), file_name_key(b.name)) < 0;
    });
}

std::vector<std::string> list_subdirectories(const char* path, int max_count)
{
    list_directory(path, FILE_OTHER);
    std::vector<std::string> names;
    for (const FileEntry& entry : file_list) {
        if (static_cast<int>(names.size()) >= std::min(max_count, FILE_LIST_MAX))
            break;
        if (entry.is_directory && entry.name != "..")
            names.push_back(entry.name);
    }
    return names;
}

void file_list_remove(int index)
{
    if (index >= 0 && index < static_cast<int>(file_list.size()))
        file_list.erase(file_list.begin() + index);
}
