// Where the program's read-only data is found: the menu pictures, the
// keyboard skins and the help text. The working directory comes first, so a
// user's own files win over the installed ones; the shell puts the per-user
// and the system directory after it (the places of the console ROM lookup).
#pragma once

#include <string>
#include <vector>

// The directories looked in, in order, without a trailing "/"; "." alone
// until the shell sets them. An empty list stands for ".".
void set_data_directories(std::vector<std::string> directories);
const std::vector<std::string>& data_directories();

// True when `path` opens for reading and is no directory; the file is
// closed again at once.
bool is_readable_file(const std::string& path);

// "<directory>/<name>" of the first directory where `name` is a readable
// file ("./<name>" for the working directory); empty when there is none.
std::string find_data_file(const char* name);
