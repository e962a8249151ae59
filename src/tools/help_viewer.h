// The help viewer: "help.txt" of the program's data (handheld/data_files.h) read-only, one screen of 24 rows at a time
// over the help picture.
#pragma once

// Shows the help text until SELECT; UP and DOWN scroll one line, LEFT and
// RIGHT (alone) a page of 24. The text is read on the first use and kept,
// with the line shown at the top, for the whole run. Without the file the
// text is the one line "no help file found !". Returns 1.
int help_viewer();

// Forgets the text and the scroll position, so the next use reads the file
// again.
void help_viewer_reset();
