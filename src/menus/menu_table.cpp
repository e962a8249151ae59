#include "menus/menu_table.h"

#include "handheld/device.h"
#include "handheld/screen.h"

bool menu_item_press(const MenuItem& item, uint32_t mask, bool* left)
{
    if (mask == BUTTON_A || mask == BUTTON_B) {
        const int direction = mask == BUTTON_A ? 1 : -1;
        *left = item.activate ? item.activate(direction) : item.step(-1);
        return true;
    }
    if (mask == BUTTON_RIGHT || mask == BUTTON_LEFT) {
        const int direction = mask == BUTTON_RIGHT ? 1 : -1;
        *left = item.step ? item.step(direction) : item.activate(direction);
        return true;
    }
    return false;
}

void run_menu_table(const MenuTable& table)
{
    for (;;) {
        const uint32_t mask = menu_next_press(table.repeat, table.draw);
        const MenuKeys keys = table.keys ? table.keys(mask) : MenuKeys::Pass;
        if (keys == MenuKeys::Leave)
            return;
        if (keys == MenuKeys::Stay)
            continue;
        bool left = false;
        if (menu_item_press(table.items[table.selected], mask, &left)) {
            if (left)
                return;
        } else if (mask & BUTTON_UP) {
            table.selected = table.selected == 0 ? table.count - 1 : table.selected - 1;
        } else if (mask & BUTTON_DOWN) {
            table.selected = table.selected == table.count - 1 ? 0 : table.selected + 1;
        }
    }
}

void draw_menu_lines(const MenuTable& table, int label_x, int value_x, uint16_t (*colour)(int line), int marker_x)
{
    for (int line = 0; line < table.count; ++line) {
        const MenuItem& item = table.items[line];
        const uint16_t c = colour(line);
        draw_text(label_x, item.y, item.label_of ? item.label_of() : item.label, c);
        if (marker_x >= 0 && line == table.selected)
            draw_text(marker_x, item.y, ">", c);
        char value[64] = "";
        if (item.value)
            item.value(line, value, sizeof value);
        if (value[0])
            draw_text(value_x, item.y, value, c);
    }
}
