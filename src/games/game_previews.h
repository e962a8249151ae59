// What the file requester shows beside a highlighted file: the first slot
// thumbnail saved for the game of the same name, and the first line of that
// game's comment file. Two small indexes of "<home>/save" and "<home>/txt",
// built once per opening of the requester, keep it quick while the user
// moves through a long list.
#pragma once

#include <string>

// Lists "<home>/save": every "sav_GAME_N.png" (any case) that is no
// directory and not hidden, by GAME. Of several files of one game the one
// with the smallest name (its lowest slot) is the preview.
void thumbnail_index_build();

// The name of `path` without directory and extension names a game; when the
// index has a thumbnail for it (any case) that reads into
// `preview_thumbnail`, true. An empty name or no thumbnail: false.
bool thumbnail_preview(const char* path);

// Lists "<home>/txt": every "GAME.txt" (any case), by GAME.
void comment_index_build();

// The first line (end-of-line characters removed, at most 59 bytes, the last
// character kept whole) of the comment file of the game `path` names, as
// for thumbnail_preview. False when there is none or it cannot be read.
bool comment_preview(const char* path, std::string* line);

// The board of the cartridge file at `path` (a .ctg image or an .rpk
// archive) when it is not the standard one: "super", "mbx" ... False for
// any other file, or a standard board.
bool board_preview(const char* path, std::string* board);
