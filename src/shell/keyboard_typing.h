// The on-screen keyboard while the console runs: START opens it over the
// console picture, and what is typed on it becomes TI key presses. Each
// typed key is held for about 300 ms; the keyboard is read at most every
// 150 ms. START closes it, SELECT closes it and opens the main menu.
#pragma once

// Opens the keyboard (the mapping's START); its next poll takes over.
void vorlek_open();

// The mapping's poll hands every poll to this while the keyboard is open or
// still closing; true when it took the poll.
bool vorlek_poll();

// Open, or closed but waiting for every button to be let go.
bool vorlek_is_open();

// Closed, nothing held, as at start.
void vorlek_typing_reset();
