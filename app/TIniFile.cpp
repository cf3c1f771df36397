/*
 * Loads an INI-style text file into an ordered list of sections, each holding its keys in file
 * order. Section and key names match case-insensitively, so each lookup returns the first match.
 * Reads return strings or integers, and writes change only the in-memory copy. UpdateFile then
 * writes the whole text back through a temporary file. If the constructor cannot open the file,
 * the object starts with no sections.
 */
#include "TIniFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "AsciiText.h"

using xbcodec::EqualsNoCase;
using xbcodec::TrimControl;

namespace {

// Decimal, or hexadecimal after "0x"/"$", with an optional sign; nothing else on the line.
std::optional<int32_t> ParseInteger(std::string_view text) {
  // The sign is taken before the base prefix, so "-0x10" parses as 16 in hexadecimal and then
  // becomes -16, since a negative hexadecimal value skips the 32-bit reading below.
  std::string_view s = TrimControl(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * base + digit;
    // Stopping just above 2^32 keeps the int64 from overflowing on long digit strings; the range
    // checks below reject anything still too large.
    if (value > (int64_t{1} << 32)) return std::nullopt;
  }
  if (base == 16 && !negative && value <= 0xFFFFFFFF) {
    // A hexadecimal value names the 32 bits, as "$FFFFFFFF" for -1.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  if (negative) value = -value;
  // "2147483648" fails here, while "-2147483648" passes as INT32_MIN.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  LoadFromText(buffer.str());
}

void TIniFile::LoadFromText(std::string_view text) {
  FSections.clear();
  TSection* current = nullptr;
  size_t pos = 0;
  // The `<=` lets a last line with no line break be read; for "a", the line ends at 1 and pos
  // becomes 2, which stops the loop.
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimControl(text.substr(pos, end - pos));
    pos = end + 1;
    // CR LF counts as one break, and a lone CR or a lone LF each ends a line.
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    // Blank lines and ';' comment lines are not stored, so Text() and UpdateFile drop them.
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string_view name = TrimControl(line.substr(1, line.size() - 2));
      // A repeated section header adds its keys to the first section of that name, whatever the
      // letter case.
      current = FindSection(name);
      if (!current) {
        FSections.push_back(TSection{std::string(name), {}});
        current = &FSections.back();
      }
      continue;
    }
    // Lines before the first section header are ignored.
    if (!current) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      // A line without '=' is kept so that Text() writes it back, but ReadString never returns it.
      current->Keys.push_back(TKey{std::string(line), {}, false});
    } else {
      // The split is at the first '=', so a value may itself contain '='.
      current->Keys.push_back(TKey{std::string(TrimControl(line.substr(0, eq))),
                                   std::string(TrimControl(line.substr(eq + 1))), true});
    }
  }
}

TIniFile::TSection* TIniFile::FindSection(std::string_view name) {
  for (auto& section : FSections)
    if (EqualsNoCase(section.Name, name)) return &section;
  return nullptr;
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view name) const {
  return const_cast<TIniFile*>(this)->FindSection(name);
}

std::optional<std::string> TIniFile::ReadString(std::string_view section,
                                                std::string_view key) const {
  const TSection* s = FindSection(section);
  if (!s) return std::nullopt;
  for (const auto& k : s->Keys)
    if (k.HasValue && EqualsNoCase(k.Name, key)) return k.Value;
  return std::nullopt;
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
  auto value = ReadString(section, key);
  if (!value) return defaultValue;
  // A present but unparsable value also yields the default.
  return ParseInteger(*value).value_or(defaultValue);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  TSection* s = FindSection(section);
  if (!s) {
    FSections.push_back(TSection{std::string(section), {}});
    s = &FSections.back();
  }
  for (auto& k : s->Keys) {
    // This also matches a key stored without '=', which then gains a value.
    if (EqualsNoCase(k.Name, key)) {
      k.Value = std::string(value);
      k.HasValue = true;
      return;
    }
  }
  s->Keys.push_back(TKey{std::string(key), std::string(value), true});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

std::string TIniFile::Text() const {
  std::string out;
  for (const auto& section : FSections) {
    // Sections are written with CR LF line ends and a blank line after each one.
    out += "[" + section.Name + "]\r\n";
    for (const auto& k : section.Keys)
      out += k.HasValue ? k.Name + "=" + k.Value + "\r\n" : k.Name + "\r\n";
    out += "\r\n";
  }
  return out;
}

// Text goes to name + ".tmp", and rename then replaces the file, so a failed write removes the
// temporary file and leaves the old file as it was.
bool TIniFile::UpdateFile() const {
  const std::string temp = FFileName + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const std::string text = Text();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  // The inner scope has already closed the stream before the rename.
  if (std::rename(temp.c_str(), FFileName.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
