#include "mapping/slots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/memory_image.h"
#include "host/console_interface.h"
#include "handheld/png_file.h"
#include "handheld/settings.h"

SaveSlot save_slots[SLOT_COUNT];
int selected_slot = 0;
bool comment_file_exists = false;

namespace {

constexpr const char* IMAGE_EXTENSION = ".img";
constexpr const char* THUMBNAIL_EXTENSION = ".png";

bool file_exists(const char* path)
{
    return access(path, F_OK) == 0;
}

bool valid_slot(int slot)
{
    return slot >= 0 && slot < SLOT_COUNT;
}

// The image and thumbnail paths of a slot of the current game.
bool slot_paths(int slot, char (&image)[SHELL_PATH_SIZE], char (&thumbnail)[SHELL_PATH_SIZE])
{
    return slot_file_path(image, sizeof image, slot, IMAGE_EXTENSION) &&
           slot_file_path(thumbnail, sizeof thumbnail, slot, THUMBNAIL_EXTENSION);
}

}  // namespace

void slots_clear()
{
    for (SaveSlot& slot : save_slots)
        slot = SaveSlot{};
    selected_slot = 0;
    comment_file_exists = false;
}

bool slot_file_path(char* out, size_t size, int slot, const char* extension)
{
    if (!valid_slot(slot))
        return false;
    int length = snprintf(out, size, "%s/save/sav_%s_%d%s", shell_settings.home_dir, shell_settings.game_name, slot,
                          extension);
    return length >= 0 && size_t(length) < size;
}

bool slot_is_used(int slot)
{
    return valid_slot(slot) && save_slots[slot].used;
}

int slot_load(int slot, std::string* why)
{
    char image[SHELL_PATH_SIZE];
    if (!slot_file_path(image, sizeof image, slot, IMAGE_EXTENSION)) {
        if (why)
            *why = "the slot's file name is too long";
        return 1;
    }
    std::string problem;
    if (Console().LoadMemoryImage(image, &problem) == 0)
        return 0;
    if (why)
        *why = std::string(image) + ": " + problem;
    return 1;
}

int slot_save(int slot)
{
    char image[SHELL_PATH_SIZE], thumbnail[SHELL_PATH_SIZE];
    if (!slot_paths(slot, image, thumbnail))
        return 1;

    // The console writes a new image beside the slot and renames it over the
    // old one only when complete: the save happened when it says so and the
    // slot's image is a file it was not before.
    struct stat before, after;
    bool existed = stat(image, &before) == 0;
    if (Console().SaveMemoryImage(image) != 0 || stat(image, &after) != 0)
        return 1;
    if (existed && after.st_dev == before.st_dev && after.st_ino == before.st_ino)
        return 1;

    SaveSlot& saved = save_slots[slot];
    saved.used = true;
    saved.damaged = false;
    saved.has_thumbnail = save_thumbnail(slot_thumbnails[slot], thumbnail);
    // A thumbnail of the slot's previous state would show the wrong picture.
    if (!saved.has_thumbnail)
        remove(thumbnail);
    return 0;
}

int slot_delete(int slot)
{
    char image[SHELL_PATH_SIZE], thumbnail[SHELL_PATH_SIZE];
    if (!slot_paths(slot, image, thumbnail))
        return 1;
    if (remove(image) != 0)
        return -1;
    save_slots[slot] = SaveSlot{};
    if (file_exists(thumbnail))
        remove(thumbnail);
    return 0;
}

void slots_scan()
{
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        char image[SHELL_PATH_SIZE], thumbnail[SHELL_PATH_SIZE];
        SaveSlot& scanned = save_slots[slot];
        scanned = SaveSlot{};
        if (!slot_paths(slot, image, thumbnail))
            continue;
        scanned.used = file_exists(image);
        scanned.damaged = scanned.used && MemoryImageIsDamaged(image);
        scanned.has_thumbnail = scanned.used && file_exists(thumbnail) && png_load(slot_thumbnails[slot], thumbnail);
    }
}
