/*
 * Each mutator changes the lines and then calls Changed, so an OnChange handler sees the new
 * contents.
 */
#include "TStringList.h"

void TStringList::Add(const std::string& line) {
  FLines.push_back(line);
  Changed();
}
void TStringList::Set(size_t i, const std::string& line) {
  FLines.at(i) = line;
  Changed();
}
void TStringList::Clear() {
  FLines.clear();
  Changed();
}
void TStringList::Assign(const std::vector<std::string>& lines) {
  FLines = lines;
  Changed();
}
