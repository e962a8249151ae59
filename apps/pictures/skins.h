// The on-screen keyboard's skins, drawn from its own layout table: for each
// of the four character sets the whole keyboard (150x150, the nine groups 43
// pixels apart), its see-through form and the sheet of the nine groups as
// they look when selected (64x64 cells). Each group shows its four
// characters where the face buttons sit: X above, Y left, A right, B below.
#pragma once

#include <string>

// Writes every skin below `folder`/graphics/; false, with the reason in
// *error, when a picture cannot be written.
bool WriteSkins(const std::string& folder, std::string* error);
