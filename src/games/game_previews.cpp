#include "games/game_previews.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "base/regular_file.h"
#include "cartimport/rpk_archive.h"
#include "core/cartridge.h"
#include "handheld/png_file.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "handheld/text_file.h"

namespace {

constexpr size_t COMMENT_PREVIEW_MAX = 59;

// Game names compared without regard to letter case.
struct CaseBlind {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
using PreviewIndex = std::map<std::string, std::string, CaseBlind>;  // game -> file name

PreviewIndex thumbnails;
PreviewIndex comments;

std::string home_folder(const char* folder)
{
    return std::string(shell_settings.home_dir) + "/" + folder;
}

// Calls add(name, extension-less name) for every plain, visible file of the
// folder whose extension is `extension` (any case).
template <typename Add>
void scan_folder(const std::string& directory, const char* extension, Add add)
{
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        const char* dot = std::strrchr(name, '.');
        if (name[0] == '.' || !dot || strcasecmp(dot + 1, extension) != 0)
            continue;
        struct stat info;
        if (stat((directory + "/" + name).c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        add(std::string(name), std::string(name, size_t(dot - name)));
    }
    closedir(dir);
}

// Keeps the smallest file name of each game, whatever order the host lists them in.
void keep_first(PreviewIndex& index, const std::string& game, const std::string& file)
{
    auto [at, added] = index.emplace(game, file);
    if (!added && file < at->second)
        at->second = file;
}

// The file name of `path` without directory and extension.
std::string game_of_path(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

const std::string* find_preview(const PreviewIndex& index, const char* path)
{
    const std::string game = game_of_path(path);
    if (game.empty())
        return nullptr;
    auto at = index.find(game);
    return at == index.end() ? nullptr : &at->second;
}

}  // namespace

void thumbnail_index_build()
{
    thumbnails.clear();
    scan_folder(home_folder("save"), "png", [](const std::string& file, const std::string& stem) {
        if (strncasecmp(stem.c_str(), "sav_", 4) != 0)
            return;
        const size_t last = stem.rfind('_');
        if (last < 4)
            return;  // "sav_" alone, no "_" after it
        keep_first(thumbnails, stem.substr(4, last - 4), file);
    });
}

bool thumbnail_preview(const char* path)
{
    const std::string* file = find_preview(thumbnails, path);
    return file && preview_thumbnail && png_load(preview_thumbnail, (home_folder("save") + "/" + *file).c_str());
}

void comment_index_build()
{
    comments.clear();
    scan_folder(home_folder("txt"), "txt",
                [](const std::string& file, const std::string& stem) { keep_first(comments, stem, file); });
}

bool comment_preview(const char* path, std::string* line)
{
    const std::string* file = find_preview(comments, path);
    if (!file)
        return false;
    FILE* in = OpenRegularFile((home_folder("txt") + "/" + *file).c_str(), "rb");
    if (!in)
        return false;
    char text[512];
    const bool got = std::fgets(text, sizeof text, in) != nullptr;
    std::fclose(in);
    if (!got)
        return false;
    text[std::strcspn(text, "\r\n")] = '\0';
    char cut[COMMENT_PREVIEW_MAX + 1];
    copy_text_cut(cut, sizeof cut, text, COMMENT_PREVIEW_MAX);
    *line = cut;
    return true;
}

bool board_preview(const char* path, std::string* board)
{
    const size_t length = path ? std::strlen(path) : 0;
    if (length > 4 && strcasecmp(path + length - 4, ".rpk") == 0) {
        // Only layout.xml is read, not the ROMs.
        sRpkLayout layout;
        std::string error;
        if (!ReadRpk(path, &layout, &error, false) || strcasecmp(layout.pcbType.c_str(), "standard") == 0)
            return false;
        *board = layout.pcbType;
        return true;
    }
    eBoard kind;
    if (length <= 4 || strcasecmp(path + length - 4, ".ctg") != 0 || !cCartridge::PeekBoard(path, &kind) ||
        kind == BOARD_STANDARD)
        return false;
    *board = cCartridge::BoardName(kind);
    return true;
}
