// The names of a table's files as the component takes them: "/" and "\" both separate
// directories, a name's extension is what follows the last "." of its last part.
#pragma once

#include <string>

namespace tablepath {

bool IsSeparator(char c);

// `path` with every "\" as "/", the platform's separator.
std::string Native(std::string path);

// The last part of `path` (after its last separator).
std::string FilePart(const std::string& path);

// `path` up to and including its last separator; empty when it has none.
std::string DirPart(const std::string& path);

// Whether the last part of `path` has a ".".
bool HasExtension(const std::string& path);

// The last part's extension with its "." (".DBF"); empty when it has none.
std::string Extension(const std::string& path);

// The last part up to its first ".".
std::string StemBeforeFirstDot(const std::string& path);

// Whether a file or directory of that name exists (the name taken as it is).
bool PathExists(const std::string& path);

}  // namespace tablepath
