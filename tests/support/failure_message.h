// Whether the screen shows a failure told over the console picture
// (show_failure_over_picture): drawing the text again where it goes changes
// nothing. Without a text: the row is as black as the test made the screen
// before the action.
#pragma once

#include <SDL.h>

#include <vector>

#include "handheld/screen.h"

inline std::vector<uint16_t> FailureMessageRow()
{
    constexpr int left = 120, top = 110, rows = 12;
    std::vector<uint16_t> pixels(size_t(rows * (SCREEN_WIDTH - left)));
    size_t at = 0;
    for (int y = top; y < top + rows; ++y) {
        const auto* line = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch);
        for (int x = left; x < SCREEN_WIDTH; ++x)
            pixels[at++] = line[x];
    }
    return pixels;
}

// The same for a message in another colour (show_over_picture's notices).
inline bool ShowsMessage(const char* text, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint16_t> shown = FailureMessageRow();
    if (!text)
        return shown == std::vector<uint16_t>(shown.size(), 0);
    draw_text(120, 110, text, map_rgb(r, g, b));
    return shown == FailureMessageRow();
}

inline bool ShowsFailure(const char* text)
{
    return ShowsMessage(text, 255, 0, 0);
}
