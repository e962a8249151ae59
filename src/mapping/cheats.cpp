#include "mapping/cheats.h"

#include <cstdio>
#include <cstring>

#include "base/regular_file.h"
#include "host/console_interface.h"
#include "handheld/text_file.h"

Cheat cheats[CHEAT_COUNT];

namespace {

// One line "state,address,value,name"; false for comments and lines whose
// fields are missing or unreadable, or whose state is empty.
bool parse_cheat(char* line, Cheat& cheat)
{
    if (line[0] == '#')
        return false;
    char* fields[4] = {line, nullptr, nullptr, nullptr};
    for (int i = 1; i < 4; ++i) {
        char* comma = strchr(fields[i - 1], ',');
        if (!comma)
            return false;
        *comma = '\0';
        fields[i] = comma + 1;
    }
    long state, address, value;
    if (!parse_field(fields[0], 10, &state) || !parse_field(fields[1], 16, &address) ||
        !parse_field(fields[2], 16, &value))
        return false;
    cheat.state = uint8_t(state);
    if (cheat.state == CHEAT_EMPTY)
        return false;
    cheat.address = uint16_t(address);
    cheat.value = uint8_t(value);
    copy_text_cut(cheat.name, sizeof cheat.name, fields[3], CHEAT_NAME_LENGTH);
    return true;
}

}  // namespace

void cheats_clear()
{
    memset(cheats, 0, sizeof cheats);
}

int cheats_load(const char* path)
{
    cheats_clear();
    FILE* file = OpenRegularFile(path, "r");
    if (!file)
        return 1;
    Cheat loaded[CHEAT_COUNT] = {};
    int count = 0;
    char line[TEXT_LINE_SIZE];
    while (count < CHEAT_COUNT && read_text_line(file, line)) {
        if (parse_cheat(line, loaded[count]))
            ++count;
        else
            loaded[count] = Cheat{};
    }
    bool ok = !ferror(file);
    fclose(file);
    if (!ok)
        return 1;
    memcpy(cheats, loaded, sizeof cheats);
    return 0;
}

void cheats_apply()
{
    for (const Cheat& c : cheats)
        if (c.state == CHEAT_ACTIVE)
            Console().PokeConsoleMemory(c.address, c.value);
}

void cheats_write(FILE* file)
{
    for (const Cheat& c : cheats)
        if (c.state != CHEAT_EMPTY)
            fprintf(file, "%d,%x,%x,%s\n", c.state, c.address, c.value, c.name);
}
