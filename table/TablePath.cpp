/*
 * String helpers that split table file names at either "/" or "\" and find their extension, plus
 * an existence check through stat.
 */
#include "TablePath.h"

#include <sys/stat.h>
#include <algorithm>

namespace tablepath {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Both separators are accepted in names; the platform's is used to build paths.
std::string Native(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string FilePart(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string DirPart(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  // The trailing separator is kept, so DirPart(p) + FilePart(p) gives p back.
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

bool HasExtension(const std::string& path) {
  return FilePart(path).find('.') != std::string::npos;
}

std::string Extension(const std::string& path) {
  std::string file = FilePart(path);
  // rfind takes the last dot: "A.B.DBF" has the extension ".DBF", while StemBeforeFirstDot gives
  // "A".
  size_t dot = file.rfind('.');
  return dot == std::string::npos ? std::string() : file.substr(dot);
}

std::string StemBeforeFirstDot(const std::string& path) {
  std::string file = FilePart(path);
  return file.substr(0, file.find('.'));
}

bool PathExists(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a dangling link counts as not existing.
  return stat(path.c_str(), &st) == 0;
}

}  // namespace tablepath
