// Letter case and trimming of names, codes and keys: only a to z change case and only bytes up
// to the blank are trimmed, whatever the process locale says.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "AsciiText.h"

namespace {

TEST(AsciiText, OnlyTheLettersAToZChangeCase) {
  // A single-byte locale where the C library would fold 0xE9 to 0xC9, when there is one.
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  const std::string before = saved ? saved : "C";
  std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1");
  EXPECT_EQ(xbcodec::UpperAscii(std::string("abc-xyz_09\xE9\xFF")), "ABC-XYZ_09\xE9\xFF");
  EXPECT_TRUE(xbcodec::EqualsNoCase("Item_No", "ITEM_NO"));
  EXPECT_FALSE(xbcodec::EqualsNoCase("caf\xE9", "CAF\xC9"));
  EXPECT_FALSE(xbcodec::EqualsNoCase("ITEM", "ITEM "));
  EXPECT_FALSE(xbcodec::EqualsNoCase("[", "{")) << "only letters are folded";
  std::setlocale(LC_CTYPE, before.c_str());
}

TEST(AsciiText, Trimming) {
  struct Case {
    std::string text;
    const char* control;   // TrimControl
    const char* blanks;    // TrimBlanks
    const char* trailing;  // TrimTrailingBlanks
  } cases[] = {
      {"  a b  ", "a b", "a b", "  a b"},
      {"\t\r\n a\x01\x1F", "a", "\t\r\n a\x01\x1F", "\t\r\n a\x01\x1F"},
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
      {"   ", "", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xbcodec::TrimControl(c.text), c.control) << c.text;
    EXPECT_EQ(xbcodec::TrimBlanks(c.text), c.blanks) << c.text;
    EXPECT_EQ(xbcodec::TrimTrailingBlanks(c.text), c.trailing) << c.text;
  }
}

}  // namespace
