// The Disks menu, opened from the main menu: the three drives DSK1-DSK3
// with the name of the image in each ("empty" when none), and "New disk".
// A on a drive chooses an image through the file requester (disks/,
// listing .dsk files), X ejects it; LEFT and RIGHT set the new disk's size
// (360 or 1,440 sectors) and A makes it, named after the game, in disks/ and
// puts it into DSK1 (or the drive last chosen). The game remembers its
// disks. SELECT, Y or "Back to Menu" go back.
#pragma once

// Returns 1.
int disks_menu();

// As at start: DSK1 highlighted, new disks of 360 sectors.
void disks_menu_reset();
