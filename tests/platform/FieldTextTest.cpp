#include "FieldText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::DecodeFieldText;
using platform::EncodeFieldText;
using platform::FitBytes;

TEST(FieldDisplayText, DecodesUtf8AsItIsAndAnythingElseAsWindows1252) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"PLAIN 12", "PLAIN 12"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},                    // UTF-8 stays
      {"Caf\xE9", "Caf\xC3\xA9"},                        // 1252 e-acute
      {"\x80 5", "\xE2\x82\xAC 5"},                      // 1252 euro sign
      {"\x81", "\xC2\x81"},                              // undefined byte: its control character
      {"\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},      // one invalid byte makes it all 1252
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // a UTF-8 surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeFieldText(c.bytes), c.text) << c.bytes;
}

TEST(FieldDisplayText, EveryByteStringComesBackAsItWas) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  for (const std::string& bytes : {all, std::string("Caf\xC3\xA9"), std::string("\x9D\x8F")})
    EXPECT_EQ(EncodeFieldText(DecodeFieldText(bytes), bytes), bytes);
}

TEST(FieldDisplayText, AnEditKeepsTheFieldsCodePageWhileItCan) {
  EXPECT_EQ(EncodeFieldText("Cr\xC3\xA8me", "Caf\xE9"), "Cr\xE8me");
  EXPECT_EQ(EncodeFieldText("Cr\xC3\xA8me", "Cafe"), "Cr\xC3\xA8me");
  // A character Windows-1252 has no byte for: the field becomes UTF-8.
  EXPECT_EQ(EncodeFieldText("\xE2\x86\x92 x", "Caf\xE9"), "\xE2\x86\x92 x");
}

TEST(FieldDisplayText, FitBytesNeverSplitsACharacter) {
  std::string text = "ab\xC3\xA9\xE2\x82\xAC";  // a b e-acute euro: 2 + 2 + 3 bytes
  EXPECT_EQ(FitBytes(text, 10), text);
  EXPECT_EQ(FitBytes(text, 7), text);
  EXPECT_EQ(FitBytes(text, 6), "ab\xC3\xA9");
  EXPECT_EQ(FitBytes(text, 5), "ab\xC3\xA9");
  EXPECT_EQ(FitBytes(text, 3), "ab");
  EXPECT_EQ(FitBytes(text, 0), "");
}

}  // namespace
