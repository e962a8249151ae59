#include "skins.h"

#include <algorithm>

#include "keyboard/onscreen_keyboard.h"
#include "pictures.h"

namespace {

// The colour that stays see-through where a picture is drawn.
constexpr sColour kSeeThrough = {255, 0, 255};

struct sSkinStyle {
    const char* name;  // the skin's folder below graphics/
    sColour panel;
    sColour frame;
    sColour key;
    sColour key_frame;
    sColour text;
    sColour control;  // labels of the control keys
    sColour dim_key;  // the see-through form
    sColour dim_text;
    sColour selected_key;
    sColour selected_frame;
    sColour selected_text;
};

const sSkinStyle kStyles[] = {
    {"default", {8, 10, 36}, {72, 80, 172}, {20, 26, 78}, {52, 58, 136}, {0, 255, 255}, {255, 255, 0},
     {16, 20, 56}, {96, 170, 200}, {0, 200, 220}, {255, 255, 255}, {0, 0, 40}},
    {"contrast", {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 0},
     {0, 0, 0}, {230, 230, 230}, {255, 255, 0}, {255, 255, 255}, {0, 0, 0}},
};

constexpr int kBox = 44;  // a group's key, centred in its 64x64 cell

std::string Label(int c)
{
    switch (c) {
    case 0: return "";
    case OSK_TAB: return "TAB";
    case OSK_BACKSPACE: return "BS";
    // The TI's own names for its keys.
    case OSK_RETURN: return "ENTER";
    case OSK_SHIFT: return "SHIFT";
    case OSK_ALT: return "FCTN";
    case OSK_CTRL: return "CTRL";
    case OSK_CAPSLOCK: return "LOCK";
    case OSK_DELETE: return "DEL";
    case ' ': return "SPC";
    default: return std::string(1, char(c));
    }
}

enum class Look { Whole, SeeThrough, Selected };

// One group's key with its four labels, centred on (cx, cy).
void DrawGroup(cCanvas& c, const sSkinStyle& s, Look look, int set, int gx, int gy, int cx, int cy)
{
    const sColour key = look == Look::Whole ? s.key : look == Look::SeeThrough ? s.dim_key : s.selected_key;
    const sColour frame = look == Look::Selected ? s.selected_frame : look == Look::Whole ? s.key_frame : s.dim_text;
    c.FillRect(cx - kBox / 2, cy - kBox / 2, kBox, kBox, key);
    c.Outline(cx - kBox / 2, cy - kBox / 2, kBox, kBox, frame);
    if (look == Look::Selected)
        c.Outline(cx - kBox / 2 + 1, cy - kBox / 2 + 1, kBox - 2, kBox - 2, frame);
    // Y and A share the middle row: Y ends left of the centre and A starts
    // right of it, unless Y is too long (ENTER, SHIFT), when the row starts
    // at the frame and A follows it. Every label keeps a pixel clear of the
    // frame.
    const int left = cx - kBox / 2 + 3;  // inside the selected key's double frame
    const int y_width = cCanvas::TextWidth(Label(osk_layout(set, gx, gy, 1)));
    const int y_x = std::max(left, cx - 3 - y_width);
    const int a_x = std::max(cx + 3, y_x + y_width + 2);
    for (int slot = 0; slot < 4; ++slot) {
        const int code = osk_layout(set, gx, gy, slot);
        const std::string label = Label(code);
        if (label.empty())
            continue;
        sColour colour = look == Look::Selected ? s.selected_text
                         : look == Look::SeeThrough ? s.dim_text
                         : code < 32 || code == ' ' ? s.control : s.text;
        const int w = cCanvas::TextWidth(label);
        switch (slot) {
        case 0: c.Text(cx - w / 2, cy - 19, label, colour); break;  // X
        case 1: c.Text(y_x, cy - 5, label, colour); break;          // Y
        case 2: c.Text(cx - w / 2, cy + 9, label, colour); break;   // B
        default: c.Text(a_x, cy - 5, label, colour); break;         // A
        }
    }
}

void DrawKeyboard(cCanvas& c, const sSkinStyle& s, int set, bool see_through)
{
    if (see_through) {
        c.Fill(kSeeThrough);
    } else {
        c.Fill(s.panel);
        c.Outline(0, 0, c.Width(), c.Height(), s.frame);
    }
    for (int gy = 0; gy < 3; ++gy)
        for (int gx = 0; gx < 3; ++gx)
            DrawGroup(c, s, see_through ? Look::SeeThrough : Look::Whole, set, gx, gy,
                      OSK_GROUP_STEP * gx + OSK_CELL / 2, OSK_GROUP_STEP * gy + OSK_CELL / 2);
    // The set's name in the frame below the keys (the font's capitals and
    // digits leave their top row empty, so it starts on the keys' edge), so
    // the triggers' effect shows.
    static const char* const kSetNames[] = {"abc", "ABC", "123", "#+="};
    const int bottom = OSK_GROUP_STEP * 2 + OSK_CELL / 2 + kBox / 2 - 1;
    c.CentredText(0, c.Width(), bottom, kSetNames[set], see_through ? s.dim_text : s.control);
}

void DrawSheet(cCanvas& c, const sSkinStyle& s, int set)
{
    c.Fill(kSeeThrough);
    for (int gy = 0; gy < 3; ++gy)
        for (int gx = 0; gx < 3; ++gx)
            DrawGroup(c, s, Look::Selected, set, gx, gy, OSK_CELL * gx + OSK_CELL / 2,
                      OSK_CELL * gy + OSK_CELL / 2);
}

}  // namespace

bool WriteSkins(const std::string& folder, std::string* error)
{
    for (const sSkinStyle& style : kStyles) {
        const std::string skin = std::string("graphics/") + style.name + "/";
        if (!MakeFolders(folder, skin, error))
            return false;
        for (int picture = 0; picture < OSK_PICTURES; ++picture) {
            const int set = picture / 3;
            const int role = picture % 3;  // whole, see-through, selected sheet
            const int size = role == 2 ? 3 * OSK_CELL : OSK_SIZE;
            cCanvas canvas(size, size);
            if (role == 2)
                DrawSheet(canvas, style, set);
            else
                DrawKeyboard(canvas, style, set, role == 1);
            const std::string path = folder + "/" + skin + osk_picture_files[picture];
            if (!canvas.Save(path, role == 0 ? nullptr : &kSeeThrough)) {
                *error = path + ": cannot be written";
                return false;
            }
        }
    }
    return true;
}
