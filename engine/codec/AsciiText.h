// Letter case and trimming for names, codes and keys. Texts are bytes of no declared code page,
// so only the letters a to z change case and only bytes up to the blank count as blank: every
// other byte stays as it is, whatever the process locale says. Standard library only; inline,
// as name lookups and key building call these on every field and record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xbcodec {

constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline void UpperAsciiInPlace(std::string& text) {
  for (char& c : text) c = UpperAscii(c);
}

inline std::string UpperAscii(std::string text) {
  UpperAsciiInPlace(text);
  return text;
}

// Whether `a` and `b` are equal but for the case of the letters a to z.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// `text` without blanks at either end: a view into `text`.
inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// `text` without blanks at its end: a view into `text`.
inline std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// `text` without the bytes up to and including the blank (control characters and blanks) at
// either end: a view into `text`.
inline std::string_view TrimControl(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

}  // namespace xbcodec
