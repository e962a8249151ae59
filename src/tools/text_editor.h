// The full-screen text editor for per-game comments and the cheat notes, and
// the read-only help viewer. Both run their own loop on the menu screen.
#pragma once

#include "tools/text_document.h"

// Edits the file at `path` until the user leaves with SELECT (saving when
// modified) or ends the program with START+LTRIGGER+RTRIGGER (saving
// nothing). Opening the file the editor last had keeps where the user left.
void text_editor(const char* path);

// The editor on "<home>/txt/<game>.txt" of the current game.
void edit_comments();

// The one document, for tests.
TextDocument& text_editor_document();

// No document and an empty clipboard, as at start.
void text_editor_reset();
