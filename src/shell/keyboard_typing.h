// The on-screen keyboard while the console runs: START opens it over the
// console picture, and what is typed on it goes into the typing queue
// (mapping/typing.h) as the TI keys that give each character. Every press
// of a face button is one character, read from the button events, however
// short it is. START closes it, SELECT closes it and opens the main menu.
#pragma once

// Opens the keyboard (the mapping's START); its next poll takes over.
void osk_open();

// The mapping's poll hands every poll to this while the keyboard is open or
// still closing; true when it took the poll.
bool osk_poll();

// Open, or closed but waiting for every button to be let go.
bool osk_is_open();

// Closed, nothing held, as at start.
void osk_typing_reset();
