#include "keyboard/onscreen_keyboard.h"

#include "base/regular_file.h"
#include "handheld/data_files.h"
#include "handheld/file_list.h"
#include "handheld/png_file.h"
#include "handheld/screen.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

const char* const osk_picture_files[OSK_PICTURES] = {
    "keys.png", "keys_t.png", "keys_s.png", "keys_c.png", "keys_c_t.png", "keys_s_c.png",
    "nums.png", "nums_t.png", "nums_s.png", "nums_c.png", "nums_c_t.png", "nums_s_c.png",
};

namespace {

constexpr int TAB = OSK_TAB, BS = OSK_BACKSPACE, RET = OSK_RETURN, SHF = OSK_SHIFT,
              ALT = OSK_ALT, CTL = OSK_CTRL, CAP = OSK_CAPSLOCK, DEL = OSK_DELETE;

// [set][y][x][slot], slots in the order X, Y, B, A.
const int layout[4][3][3][4] = {
    {  // lower-case letters
        {{',', 'a', 'b', 'c'}, {'.', 'd', 'e', 'f'}, {'!', 'g', 'h', 'i'}},
        {{'-', 'j', 'k', 'l'}, {BS, 'm', ' ', 'n'}, {'|', 'o', 'p', 'q'}},
        {{'(', 'r', 's', 't'}, {':', 'u', 'v', 'w'}, {')', 'x', 'y', 'z'}},
    },
    {  // capitals
        {{'^', 'A', 'B', 'C'}, {'\\', 'D', 'E', 'F'}, {'*', 'G', 'H', 'I'}},
        {{'_', 'J', 'K', 'L'}, {BS, 'M', ' ', 'N'}, {'"', 'O', 'P', 'Q'}},
        {{'=', 'R', 'S', 'T'}, {';', 'U', 'V', 'W'}, {'/', 'X', 'Y', 'Z'}},
    },
    {  // controls and digits
        {{TAB, CTL, SHF, '1'}, {0, DEL, CAP, '2'}, {DEL, ALT, SHF, '3'}},
        {{0, SHF, 0, '4'}, {BS, 0, ' ', '5'}, {RET, 0, 0, '6'}},
        {{0, RET, 0, '7'}, {0, 0, 0, '8'}, {0, 0, '0', '9'}},
    },
    {  // punctuation
        {{',', '(', '.', ')'}, {'"', '<', '\'', '>'}, {'-', '[', '_', ']'}},
        {{'!', '{', '?', '}'}, {CTL, 0, ' ', 0}, {'+', '\\', '=', '/'}},
        {{':', '@', ';', '#'}, {'~', '$', '`', '%'}, {'*', '^', '|', '&'}},
    },
};

constexpr uint32_t FACE_BUTTONS = BUTTON_X | BUTTON_A | BUTTON_B | BUTTON_Y;
constexpr uint32_t DIRECTIONS = BUTTON_UP | BUTTON_RIGHT | BUTTON_DOWN | BUTTON_LEFT;

constexpr int MAX_SKINS = 128;
constexpr char SKIN_FOLDER[] = "graphics/";

struct Keyboard {
    std::string given;      // the directory asked for, or empty for the data lookup
    std::string directory;  // named when there is no skin
    std::vector<std::string> skin_directories;  // where each skin is, by index
    std::vector<std::string> skins;
    bool listed = false;
    int skin = -1;
    SDL_Surface* pictures[OSK_PICTURES] = {};
    bool loaded = false;   // the skin is chosen and its files were found whole
    bool pending = false;  // its pictures are decoded when first drawn
    SDL_Surface* target = nullptr;
    int x = 0;
    int y = 0;
    int group_x = 1;
    int group_y = 1;
    // LTRIGGER steps letters <-> digits, RTRIGGER small <-> capital letters
    // or digits <-> punctuation, so the digits are one press from either
    // letter set. It opens on the capitals, which TI users type most
    // (BASIC's keywords, the menus of games).
    bool numbers = false;
    bool capitals = true;
    bool punctuation = false;
    bool changed = true;
    uint32_t previous = 0;
};

Keyboard keyboard;

void free_pictures()
{
    for (SDL_Surface*& picture : keyboard.pictures) {
        if (picture)
            SDL_FreeSurface(picture);
        picture = nullptr;
    }
    keyboard.loaded = keyboard.pending = false;
}

int current_set() { return keyboard.numbers ? 2 + keyboard.punctuation : keyboard.capitals; }

void draw(SDL_Surface* picture, SDL_Rect* source, int x, int y)
{
    if (!picture || !keyboard.target)
        return;
    SDL_Rect place;
    place.x = static_cast<Sint16>(x);
    place.y = static_cast<Sint16>(y);
    SDL_BlitSurface(picture, source, keyboard.target, &place);
}

}  // namespace

int osk_layout(int set, int x, int y, int slot)
{
    if (set < 0 || set > 3 || x < 0 || x > 2 || y < 0 || y > 2 || slot < 0 || slot > 3)
        return 0;
    return layout[set][y][x][slot];
}

void osk_reset(const char* skin_directory)
{
    free_pictures();
    keyboard = Keyboard();
    keyboard.given = skin_directory ? skin_directory : "";
}

namespace {

void add_skins(const std::string& directory)
{
    for (std::string& skin : list_subdirectories(directory.c_str(), MAX_SKINS)) {
        if (keyboard.skins.size() >= size_t(MAX_SKINS))
            return;
        bool known = false;
        for (const std::string& name : keyboard.skins)
            known = known || name == skin;
        if (known)
            continue;  // one of that name came earlier, and wins
        keyboard.skins.push_back(std::move(skin));
        keyboard.skin_directories.push_back(directory);
    }
}

// The skins of the given directory, or those of every data directory's
// "graphics/", the earlier places first; the directory named in the message
// is the working directory's.
void list_skins()
{
    keyboard.skins.clear();
    keyboard.skin_directories.clear();
    if (!keyboard.given.empty()) {
        keyboard.directory = keyboard.given;
        add_skins(keyboard.given);
        return;
    }
    keyboard.directory = std::string("./") + SKIN_FOLDER;
    for (const std::string& data : data_directories())
        add_skins(data + "/" + SKIN_FOLDER);
}

}  // namespace

namespace {

std::string skin_path(int index)
{
    const size_t skin = static_cast<size_t>(index);
    return keyboard.skin_directories[skin] + keyboard.skins[skin];
}

// Whether the twelve files of skin `index` are there and whole, without
// decoding them: what the start refuses a skin for, at a small part of the
// cost of decoding it (the keyboard may never be opened).
bool pictures_whole(int index)
{
    const std::string base = skin_path(index);
    for (int i = 0; i < OSK_PICTURES; ++i)
        if (!png_file_is_whole((base + osk_picture_files[i]).c_str()))
            return false;
    return true;
}

// The twelve pictures of skin `index`; with one missing none are kept.
bool load_pictures(int index, SDL_Surface* pictures[OSK_PICTURES])
{
    const std::string base = skin_path(index);
    for (int i = 0; i < OSK_PICTURES; ++i) {
        const std::string file = base + osk_picture_files[i];
        pictures[i] = IsRegularFile(file.c_str()) ? IMG_Load(file.c_str()) : nullptr;
        if (!pictures[i]) {
            for (int j = 0; j < i; ++j) {
                SDL_FreeSurface(pictures[j]);
                pictures[j] = nullptr;
            }
            return false;
        }
    }
    return true;
}

}  // namespace

void osk_load_skin()
{
    if (keyboard.loaded)
        return;
    if (!keyboard.listed) {
        list_skins();
        keyboard.listed = true;
    }
    if (keyboard.skins.empty()) {
        std::fprintf(stderr, "no keyboard skin in %s directory !\n", keyboard.directory.c_str());
        std::exit(1);
    }
    if (keyboard.skin < 0 || keyboard.skin >= static_cast<int>(keyboard.skins.size())) {
        keyboard.skin = 0;
        for (size_t i = 0; i < keyboard.skins.size(); ++i)
            if (strcasecmp(keyboard.skins[i].c_str(), "default/") == 0)
                keyboard.skin = static_cast<int>(i);
    }
    if (!pictures_whole(keyboard.skin))
        std::exit(1);
    keyboard.loaded = true;
    keyboard.pending = true;
    keyboard.changed = true;
}

namespace {

// The pictures of the skin chosen at start, decoded for the first drawing. A
// file that was found whole but does not decode (or went away since) leaves
// the keyboard undrawn, said once; the program goes on.
void decode_pending_pictures()
{
    keyboard.pending = false;
    if (!load_pictures(keyboard.skin, keyboard.pictures))
        std::fprintf(stderr, "keyboard skin %s cannot be read\n", skin_path(keyboard.skin).c_str());
}

}  // namespace

void osk_set_target(SDL_Surface* target)
{
    keyboard.target = target;
    osk_place(0, 0);
}

void osk_place(int dx, int dy)
{
    const int width = keyboard.target ? keyboard.target->w : SCREEN_WIDTH;
    const int height = keyboard.target ? keyboard.target->h : SCREEN_HEIGHT;
    keyboard.x = width + dx - OSK_SIZE;
    keyboard.y = height + dy - OSK_SIZE;
}

int osk_read_input(const ButtonState& state)
{
    const uint32_t m = state.mask;
    const int x = ((m & BUTTON_LEFT) ? 0 : 1) + ((m & BUTTON_RIGHT) ? 1 : 0);
    const int y = ((m & BUTTON_UP) ? 0 : 1) + ((m & BUTTON_DOWN) ? 1 : 0);
    if (x != keyboard.group_x || y != keyboard.group_y) {
        keyboard.group_x = x;
        keyboard.group_y = y;
        keyboard.changed = true;
    }
    // A button counts as it goes down, whatever else is held: a press that
    // follows another before it is let go is a press too.
    const uint32_t pressed = m & ~keyboard.previous & ~DIRECTIONS;
    keyboard.previous = m & ~DIRECTIONS;
    if (pressed & FACE_BUTTONS) {
        const int slot = (pressed & BUTTON_X) ? 0 : (pressed & BUTTON_Y) ? 1 : (pressed & BUTTON_B) ? 2 : 3;
        return osk_layout(current_set(), x, y, slot);
    }
    if (pressed & BUTTON_LTRIGGER) {
        keyboard.numbers = !keyboard.numbers;
        keyboard.punctuation = false;
        keyboard.changed = true;
        return OSK_NOTHING;
    }
    if (pressed & BUTTON_RTRIGGER) {
        if (keyboard.numbers)
            keyboard.punctuation = !keyboard.punctuation;
        else
            keyboard.capitals = !keyboard.capitals;
        keyboard.changed = true;
        return OSK_NOTHING;
    }
    if (pressed & BUTTON_SELECT)
        return OSK_SELECT;
    if (pressed & BUTTON_START)
        return OSK_START;
    return OSK_NOTHING;
}

void osk_ignore_held(const ButtonState& state)
{
    keyboard.previous |= state.mask & ~DIRECTIONS;
}

void osk_render(bool transparent)
{
    if (keyboard.pending)
        decode_pending_pictures();
    keyboard.changed = false;
    const int s = current_set();
    const bool centre = keyboard.group_x == 1 && keyboard.group_y == 1;
    draw(keyboard.pictures[3 * s + ((!centre || transparent) ? 1 : 0)], nullptr, keyboard.x, keyboard.y);
    if (centre && transparent)
        return;
    SDL_Rect cell;
    cell.x = static_cast<Sint16>(OSK_CELL * keyboard.group_x);
    cell.y = static_cast<Sint16>(OSK_CELL * keyboard.group_y);
    cell.w = cell.h = OSK_CELL;
    draw(keyboard.pictures[3 * s + 2], &cell, keyboard.x + OSK_GROUP_STEP * keyboard.group_x,
         keyboard.y + OSK_GROUP_STEP * keyboard.group_y);
}

SDL_Rect osk_area()
{
    // The selected group's cell stays inside OSK_SIZE; a skin's pictures
    // may be larger.
    int width = OSK_SIZE, height = OSK_SIZE;
    const int s = current_set();
    for (int i = 3 * s; i < 3 * s + 2; ++i) {
        if (keyboard.pictures[i]) {
            width = std::max(width, keyboard.pictures[i]->w);
            height = std::max(height, keyboard.pictures[i]->h);
        }
    }
    SDL_Rect area;
    area.x = static_cast<Sint16>(keyboard.x);
    area.y = static_cast<Sint16>(keyboard.y);
    area.w = static_cast<Uint16>(width);
    area.h = static_cast<Uint16>(height);
    return area;
}

const char* osk_skin_name()
{
    if (keyboard.skin < 0 || keyboard.skin >= static_cast<int>(keyboard.skins.size()))
        return "";
    return keyboard.skins[static_cast<size_t>(keyboard.skin)].c_str();
}

const std::vector<std::string>& osk_skins() { return keyboard.skins; }

int osk_skin_index() { return keyboard.skin; }

bool osk_choose_skin(int index)
{
    const int count = static_cast<int>(keyboard.skins.size());
    if (count == 0)
        return false;
    const int chosen = ((index % count) + count) % count;
    SDL_Surface* pictures[OSK_PICTURES] = {};
    if (!load_pictures(chosen, pictures))
        return false;
    free_pictures();
    keyboard.skin = chosen;
    for (int i = 0; i < OSK_PICTURES; ++i)
        keyboard.pictures[i] = pictures[i];
    keyboard.loaded = true;
    keyboard.pending = false;
    keyboard.changed = true;
    return true;
}

int osk_set() { return current_set(); }
int osk_group_x() { return keyboard.group_x; }
int osk_group_y() { return keyboard.group_y; }
bool osk_changed() { return keyboard.changed; }
