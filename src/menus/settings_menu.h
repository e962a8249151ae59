// The settings menu (video, sound, speed, clock, keyboard look) and the
// joystick menu (direction buttons and auto-fire). Both edit a copy of the
// settings and commit it when the user leaves normally; both load, save and
// reset their per-game file.
#pragma once

// Returns 1.
int settings_menu();
int joystick_menu();

// The highlighted lines as at start ("Load settings", "Swap Analog/Cursor").
void settings_menus_reset();
