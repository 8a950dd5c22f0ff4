// Resolution of the engine's file names to host paths.
//
// Names in code, data files, saved games and network messages are Windows-style paths
// ("Data\Models\Box.TKM", "\data\tesh.avi") in any letter case. They are all relative to the
// data root (by default the working directory; tests point it at a temporary folder).
// Resolution: '\' becomes '/', a leading separator means the data root, and each component is
// matched without regard to case against the directory listings under the root (listings are
// cached and re-read when a directory changes). A component that does not exist keeps the
// spelling it was given, so new files can be created.
//
// A name that would leave the data root is refused: an absolute host path is never produced,
// drive letters ("C:"), "." / ".." components, NUL bytes and empty names are rejected.
#pragma once

#include <string>
#include <vector>

namespace sys {

// Sets the data root (a host directory). An empty text means the working directory.
void Set_Data_Root(const std::string& host_directory);
const std::string& Data_Root();

// Resolves an engine name to a host path under the data root. Returns false (and leaves
// out untouched) when the name is refused.
bool Resolve_Data_Path(const char* name, std::string& out);

// Forgets every cached directory listing (after the data folder was changed behind our back).
void Flush_Directory_Cache();

// Directory enumeration with the pattern prefix + "*." + extension: the prefix is a directory
// name, normally ending with a separator; any text after its last separator is a file-name
// prefix that the files must start with (so a directory name without its trailing separator
// matches the files of the parent that begin with it, as a wildcard pattern would). Names and
// the extension are compared without regard to case. Returns the host file names (no
// directory part), sorted by name. A refused or missing directory gives an empty list.
std::vector<std::string> List_Files(const char* prefix, const char* extension);

} // namespace sys
