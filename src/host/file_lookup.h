// Finding the read-only data files (console ROM image, speech ROM, Gram
// Kracker image): the working directory, a sub-directory of it, the per-user
// directory "$HOME/.zembra", the installed data directory beside the program
// (../share/zembra from its executable) and the system directory
// "/opt/zembra" (another one if the build sets ZEMBRA_SYSTEM_DIR), in that
// order. Called from the main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Computes the per-user directory from HOME ("." when HOME is unset or empty)
// and creates it (mode 0775); an existing directory is fine and a failure is
// ignored, so probes there simply fail. Program start calls this once, first
// thing; FindFile calls it itself if nobody has. Calling it again recomputes
// the directory from the current HOME.
void InitUserDirectory();

// The per-user directory, e.g. "/home/ann/.zembra".
const char* UserDirectory();

// The data directory an installed program brings, "<prefix>/share/zembra"
// for "<prefix>/bin/PROGRAM"; empty when there is none (a program run from
// its build).
const char* DataDirectory();

// The directories of read-only data in the order they are probed: ".", the
// per-user directory, the installed data directory when there is one, the
// system directory. The shell looks for its pictures, skins and help text
// there too.
std::vector<std::string> DataDirectories();

// The first readable place of name (sub-directory may be null):
//   name                     (returned as given)
//   subdirectory/name
//   <per-user>/subdirectory/name
//   <data directory>/subdirectory/name
//   /opt/zembra/subdirectory/name     (the system directory)
// A name starting with '/' is only tried as it is. Null for a null name or
// when nothing is found. The result lives in one buffer that the next call
// overwrites.
const char* FindFile(const char* name, const char* subdirectory);

// The same places in the same order, but the first readable file that
// accept takes; accept sees each readable candidate's path in turn.
const char* FindFile(const char* name, const char* subdirectory,
                     const std::function<bool(const std::string& path)>& accept);
