// The keyboard menu: the on-screen keyboard's skin, and the button mapping
// edited layer by layer on a copy that is put in force when the user leaves
// normally (SELECT or "Back to Menu") or saves it; Y leaves without it. The
// mapping file is loaded (through the file requester), saved, given back its
// hotkeys or reset. START opens the on-screen keyboard over the menu, where
// a typed character becomes the highlighted button's entry.
#pragma once

// Returns 1.
int keyboard_menu();

// As at start: "Load Keyboard" highlighted, the standard layer shown.
void keyboard_menu_reset();
