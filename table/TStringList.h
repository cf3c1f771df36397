// TStringList: a list of lines that reports every change through OnChange (called after the
// change, once per call).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TStringList {
 public:
  const std::vector<std::string>& Lines() const { return FLines; }
  size_t Count() const { return FLines.size(); }
  const std::string& operator[](size_t i) const { return FLines[i]; }
  void Add(const std::string& line);
  // std::out_of_range when there is no line `i`.
  void Set(size_t i, const std::string& line);
  void Clear();
  void Assign(const std::vector<std::string>& lines);
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::vector<std::string> FLines;
};
