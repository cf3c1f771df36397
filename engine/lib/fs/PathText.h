// The text of the paths of the engine's files: '/'-separated, worked on as text only (no
// file-system access, no case folding except where named).
#pragma once

#include <string>
#include <string_view>

#include "AsciiText.h"

namespace xb {

// The part of `path` after its last '/' (all of it when there is none).
inline std::string_view FileNameOf(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The directory `path` lies in: "." when it names none, "/" for the root.
inline std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the file name of `path` has an extension (a '.' in it).
inline bool HasExtension(std::string_view path) {
  return FileNameOf(path).find('.') != std::string_view::npos;
}

// `path` with its extension (from the last '.' of its file name) replaced by `ext`, or with
// `ext` added when it has none.
inline std::string ReplaceExtension(const std::string& path, const std::string& ext) {
  if (!HasExtension(path)) return path + ext;
  return path.substr(0, path.find_last_of('.')) + ext;
}

// The file name of `path` without its extension, in capitals: the default alias of a table.
// A name that starts with its only '.' keeps it.
inline std::string BaseNameUpper(const std::string& path) {
  std::string name(FileNameOf(path));
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  xbcodec::UpperAsciiInPlace(name);
  return name;
}

}  // namespace xb
