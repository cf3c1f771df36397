/*
 * Converts between a field's bytes and UTF-8 text. Validation walks the bytes sequence by sequence
 * with Utf8Sequence. Decoding passes valid UTF-8 through and otherwise maps every byte as
 * Windows-1252, using kHighControls for 0x80-0x9F. Encoding reverses that mapping only when the
 * original bytes were not UTF-8, and FitBytes shortens text on a character boundary.
 */
#include "FieldText.h"

#include <array>
#include <cstdint>

namespace platform {

namespace {

// Windows-1252 bytes 0x80-0x9F; the undefined ones keep their C1 control code point.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the UTF-8 sequence at `s[i]`, or 0 when it is not a valid one (overlong forms,
// surrogates and code points past U+10FFFF are invalid). Sets `cp` to its code point.
size_t Utf8Sequence(std::string_view s, size_t i, char32_t& cp) {
  // b reads without a bounds check, so the caller must keep i below s.size(); cont checks, so a
  // sequence cut off at the end gives 0.
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  auto cont = [&](size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  uint8_t lead = b(0);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  // Leads 0xC0 and 0xC1 are left out because they could only encode code points below 0x80
  // (overlong forms).
  if (lead >= 0xC2 && lead <= 0xDF && cont(1)) {
    cp = (char32_t(lead & 0x1F) << 6) | (b(1) & 0x3F);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF && cont(1) && cont(2)) {
    cp = (char32_t(lead & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    // E0 80 80 decodes to 0, below 0x800, so it is rejected as overlong; ED A0 80 gives 0xD800, a
    // surrogate.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    cp = (char32_t(lead & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
         (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    // F4 90 80 80 decodes to 0x110000, past the last code point, and is rejected.
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

// Expects cp to be at most 0x10FFFF, which holds for the values from Utf8Sequence and
// kHighControls.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The Windows-1252 byte of `cp`, or -1.
int Cp1252Byte(char32_t cp) {
  // The bytes 0x80-0x9F are not their own code points, so they are found by searching the table:
  // U+20AC is entry 0 and gives byte 0x80.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (size_t k = 0; k < kHighControls.size(); ++k)
    if (kHighControls[k] == cp) return static_cast<int>(0x80 + k);
  return -1;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  char32_t cp = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = Utf8Sequence(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string DecodeFieldText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  // Only a hint: each byte of 0x80 or more grows to two UTF-8 bytes, or three for table entries
  // such as 0x20AC.
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    // For example, a lone 0xE9 is invalid UTF-8 and becomes U+00E9, stored as C3 A9.
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t(b));
  }
  return out;
}

std::string EncodeFieldText(std::string_view text, std::string_view original) {
  // An original that is valid UTF-8, including an empty one, keeps the text as UTF-8.
  if (IsValidUtf8(original) || !IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  char32_t cp = 0;
  for (size_t i = 0; i < text.size();) {
    // The text is valid UTF-8 here, so the step is never 0 and the loop always advances.
    i += Utf8Sequence(text, i, cp);
    int b = Cp1252Byte(cp);
    // One character with no Windows-1252 byte keeps the whole text in UTF-8 rather than mixing the
    // two.
    if (b < 0) return std::string(text);
    out += static_cast<char>(b);
  }
  return out;
}

std::string_view FitBytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Step back over continuation bytes to the start of the character that would be split.
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace platform
