// Regional settings: the money text under every currency pattern, its rounding and grouping,
// the mapping from the POSIX monetary fields to the pattern codes, short dates, and the
// settings read from real locales (compiled for the test with localedef when it is there).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <string>

#include "RegionalSettings.h"
#include "TestSupport.h"

// glibc's newlocale never frees the search path it builds from LOCPATH; the leak checker of
// the sanitizer builds must not blame the test for it.
extern "C" const char* __lsan_default_suppressions() {
  // Each line of the returned text is one suppression; this one ignores any leak whose allocation
  // stack passes through argz_add_sep.
  return "leak:argz_add_sep\n";
}

namespace {

using platform::RegionalSettings;

// Every C-like name, and a locale that cannot be found, must read back exactly as a
// default-constructed RegionalSettings, so the field defaults are also what a locale with nothing
// to offer yields.
TEST(RegionalSettings, DefaultsAreThoseOfTheCLocale) {
  RegionalSettings defaults;
  EXPECT_EQ(defaults.currencyString, "$");
  EXPECT_EQ(defaults.currencyFormat, 0);
  EXPECT_EQ(defaults.negCurrFormat, 1);
  EXPECT_EQ(defaults.thousandSeparator, ",");
  EXPECT_EQ(defaults.decimalSeparator, ".");
  EXPECT_EQ(defaults.shortDateFormat, "d/MM/yyyy");
  EXPECT_EQ(defaults.dateSeparator, "/");
  for (const char* name : {"C", "POSIX", "C.UTF-8", "C.utf8"})
    EXPECT_EQ(platform::ReadRegionalSettings(name), defaults) << name;
  // A locale that is not installed changes nothing either.
  EXPECT_EQ(platform::ReadRegionalSettings("xx_NOWHERE.UTF-8"), defaults);
}

// Each table is indexed by its pattern code: positive by currencyFormat 0 to 3, negative by
// negCurrFormat 0 to 15; code 8, for example, puts the sign first and the symbol last after a
// space, "-1,234.50 $".
TEST(RegionalSettings, MoneyTextUnderEveryPattern) {
  const char* positive[4] = {"$1,234.50", "1,234.50$", "$ 1,234.50", "1,234.50 $"};
  const char* negative[16] = {
      "($1,234.50)", "-$1,234.50",  "$-1,234.50",   "$1,234.50-",   "(1,234.50$)", "-1,234.50$",
      "1,234.50-$",  "1,234.50$-",  "-1,234.50 $",  "-$ 1,234.50",  "1,234.50 $-", "$ 1,234.50-",
      "$ -1,234.50", "1,234.50- $", "($ 1,234.50)", "(1,234.50 $)",
  };
  RegionalSettings settings;
  for (int code = 0; code < 4; ++code) {
    settings.currencyFormat = code;
    // The integer overload takes 1/10000 units, so 12345000 is 1234.5; it and the double overload
    // must give the same text.
    EXPECT_EQ(platform::FormatMoney(int64_t{12345000}, settings), positive[code]) << code;
    EXPECT_EQ(platform::FormatMoney(1234.5, settings), positive[code]) << code;
  }
  // Resetting puts currencyFormat back to 0, which is why every positive amount in the next loop
  // reads "$1,234.50" whatever the negative code.
  settings = RegionalSettings();
  for (int code = 0; code < 16; ++code) {
    settings.negCurrFormat = code;
    EXPECT_EQ(platform::FormatMoney(int64_t{-12345000}, settings), negative[code]) << code;
    EXPECT_EQ(platform::FormatMoney(-1234.5, settings), negative[code]) << code;
    // The negative pattern never touches positive amounts.
    EXPECT_EQ(platform::FormatMoney(int64_t{12345000}, settings), "$1,234.50") << code;
  }
  // Codes outside the ranges count as the defaults.
  settings.currencyFormat = 4;
  // Both 4 and 16 are one past their ranges; the expected text is that of codes 0 and 1.
  settings.negCurrFormat = 16;
  EXPECT_EQ(platform::FormatMoney(int64_t{12345000}, settings), "$1,234.50");
  EXPECT_EQ(platform::FormatMoney(int64_t{-12345000}, settings), "-$1,234.50");
  settings.currencyFormat = -1;
  settings.negCurrFormat = -1;
  // A negative code below the range falls back the same way.
  EXPECT_EQ(platform::FormatMoney(int64_t{-12345000}, settings), "-$1,234.50");
}

// Amounts are rounded to cents half away from zero: 123450 is 12.345 and becomes 12.35, and -49
// becomes -0.0049, rounds to zero and loses its sign.
TEST(RegionalSettings, MoneyRoundingAndGrouping) {
  struct Case {
    int64_t amount;  // 1/10000 units
    const char* text;
  };
  // Past 15 significant digits the rest is rounded: the int64 maximum 9223372036854775807 is
  // 922337203685477.5807, which becomes 922337203685478.00. The minimum has no positive int64
  // counterpart, yet must print as the same magnitude with a sign.
  const Case cases[] = {
      {0, "$0.00"},
      {-70000, "-$7.00"},
      {123450, "$12.35"},  // halves away from zero
      {-123450, "-$12.35"},
      {123449, "$12.34"},
      {1250, "$0.13"},
      {-1250, "-$0.13"},
      {50, "$0.01"},
      {-50, "-$0.01"},
      {49, "$0.00"},
      {-49, "$0.00"},  // rounds to zero: not negative
      {1, "$0.00"},
      {9999950, "$1,000.00"},  // the carry reaches a new group
      {1000000, "$100.00"},
      {10000000, "$1,000.00"},
      {9990000, "$999.00"},
      {12345678900, "$1,234,567.89"},
      {-12345678900, "-$1,234,567.89"},
      {1234567890000, "$123,456,789.00"},
      // 15 significant digits at most: the rest is rounded away and written as zeros.
      {12345678901234560, "$1,234,567,890,123.46"},
      {123456789012345670, "$12,345,678,901,234.60"},
      {999999999999999999, "$100,000,000,000,000.00"},
      {std::numeric_limits<int64_t>::max(), "$922,337,203,685,478.00"},
      {std::numeric_limits<int64_t>::min(), "-$922,337,203,685,478.00"},
  };
  const RegionalSettings settings;
  for (const Case& c : cases) EXPECT_EQ(platform::FormatMoney(c.amount, settings), c.text) << c.amount;
}

// Doubles round by their exact binary value, not their decimal spelling: 0.125 is an exact half
// and rounds up, while 1.005 is stored just below and rounds down. NaN and infinity give empty
// text.
TEST(RegionalSettings, MoneyFromDoubles) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1234.5, "$1,234.50"},
      {0.125, "$0.13"},  // exactly a half
      {-0.125, "-$0.13"},
      {1.005, "$1.00"},  // 1.00499999999999989...
      {2.675, "$2.67"},  // 2.67499999999999982...
      {0.005, "$0.01"},  // 0.00500000000000000010...
      {-0.0, "$0.00"},
      {-0.004, "$0.00"},
      {1e15, "$1,000,000,000,000,000.00"},
      {123456789.123, "$123,456,789.12"},
      {std::nan(""), ""},
      {std::numeric_limits<double>::infinity(), ""},
  };
  const RegionalSettings settings;
  for (const Case& c : cases) EXPECT_EQ(platform::FormatMoney(c.value, settings), c.text) << c.value;
}

// Separators and symbol are inserted byte for byte, so a three-byte separator lands whole between
// groups.
TEST(RegionalSettings, MoneyUsesTheSymbolAndSeparators) {
  RegionalSettings euro;
  euro.currencyString = "\xE2\x82\xAC";  // the euro sign in UTF-8
  euro.currencyFormat = 3;
  euro.negCurrFormat = 8;
  euro.thousandSeparator = ".";
  euro.decimalSeparator = ",";
  EXPECT_EQ(platform::FormatMoney(int64_t{12345678900}, euro), "1.234.567,89 \xE2\x82\xAC");
  EXPECT_EQ(platform::FormatMoney(int64_t{-12345678900}, euro), "-1.234.567,89 \xE2\x82\xAC");
  euro.thousandSeparator = "\xE2\x80\xAF";  // a narrow no-break space, three bytes
  EXPECT_EQ(platform::FormatMoney(int64_t{12345678900}, euro),
            "1\xE2\x80\xAF"
            "234\xE2\x80\xAF"
            "567,89 \xE2\x82\xAC");
  // An empty thousand separator means no grouping at all; 999,00 is too short to have a group in
  // any case.
  euro.thousandSeparator = "";
  EXPECT_EQ(platform::FormatMoney(int64_t{12345678900}, euro), "1234567,89 \xE2\x82\xAC");
  EXPECT_EQ(platform::FormatMoney(int64_t{9990000}, euro), "999,00 \xE2\x82\xAC");
}

// Positive codes come from cs_precedes (1: symbol first) and sep_by_space (0: no space, 1 or 2:
// one space); for example {0, 1} is "1,234.50 $", code 3. CHAR_MAX, the POSIX unspecified value,
// yields -1.
TEST(RegionalSettings, PatternCodesFromPosixFields) {
  struct Positive {
    int csPrecedes, sepBySpace, code;
  };
  const Positive positives[] = {{1, 0, 0}, {0, 0, 1}, {1, 1, 2},         {0, 1, 3},
                                {1, 2, 2}, {0, 2, 3}, {CHAR_MAX, 0, -1}, {1, CHAR_MAX, -1}};
  for (const Positive& p : positives)
    EXPECT_EQ(platform::PositiveCurrencyPattern(p.csPrecedes, p.sepBySpace), p.code)
        << p.csPrecedes << "," << p.sepBySpace;

  // Each code from the combination that shows it exactly.
  struct Negative {
    // In POSIX sign_posn, 0 is parentheses, 1 a sign before amount and symbol, 2 after both, 3
    // just before the symbol and 4 just after it; sep_by_space 2 puts the space next to the sign,
    // so {1, 2, 4} is "$ -1,234.50", code 12.
    int csPrecedes, sepBySpace, signPosn, code;
  };
  // Some combinations draw the same picture: {1, 0, 3} puts the sign just before a leading symbol,
  // "-$1,234.50", the same as sign_posn 1, code 1.
  const Negative negatives[] = {
      {1, 0, 0, 0},
      {1, 0, 1, 1},
      {1, 0, 4, 2},
      {1, 0, 2, 3},
      {0, 0, 0, 4},
      {0, 0, 1, 5},
      {0, 0, 3, 6},
      {0, 0, 2, 7},
      {0, 1, 1, 8},
      {1, 1, 1, 9},
      {0, 1, 2, 10},
      {1, 1, 2, 11},
      {1, 2, 4, 12},
      {0, 2, 3, 13},
      {1, 1, 0, 14},
      {0, 1, 0, 15},
      // Same pictures by another route.
      {1, 0, 3, 1},
      {0, 0, 4, 7},
      {1, 1, 3, 9},
      {0, 1, 4, 10},
      // Unspecified fields (the C locale has CHAR_MAX everywhere) and nonsense.
      {CHAR_MAX, CHAR_MAX, CHAR_MAX, -1},
      {1, 0, CHAR_MAX, -1},
      {2, 0, 1, -1},
      {1, 3, 1, -1},
      {1, 0, 5, -1},
      {-1, 0, 1, -1},
  };
  for (const Negative& n : negatives)
    EXPECT_EQ(platform::NegativeCurrencyPattern(n.csPrecedes, n.sepBySpace, n.signPosn), n.code)
        << n.csPrecedes << "," << n.sepBySpace << "," << n.signPosn;

  // Every specified combination gives some pattern, and every pattern is reached.
  std::map<int, int> reached;
  // The 2 x 3 x 5 = 30 specified combinations must each land in 0 to 15, and the map must end with
  // all 16 codes as keys.
  for (int cs = 0; cs <= 1; ++cs)
    for (int sep = 0; sep <= 2; ++sep)
      for (int sign = 0; sign <= 4; ++sign) {
        const int code = platform::NegativeCurrencyPattern(cs, sep, sign);
        EXPECT_GE(code, 0);
        EXPECT_LE(code, 15);
        ++reached[code];
      }
  EXPECT_EQ(reached.size(), 16u);
}

// The separator comes out as the first literal between fields, a whole UTF-8 character when it is
// multi-byte. With none the default "/" is kept. %e and %-d give unpadded d, and a month name (%b)
// becomes MM.
TEST(RegionalSettings, ShortDateFormatFromStrftime) {
  struct Case {
    const char* strftime;
    const char* format;
    const char* separator;
  };
  // In the "(day)" case only the letters are quoted, because d and y would otherwise be read as
  // fields.
  const Case cases[] = {
      {"%d.%m.%Y", "dd.MM.yyyy", "."},
      {"%m/%d/%y", "MM/dd/yy", "/"},
      {"%m/%d/%Y", "MM/dd/yyyy", "/"},
      {"%Y-%m-%d", "yyyy-MM-dd", "-"},
      {"%F", "yyyy-MM-dd", "-"},
      {"%D", "MM/dd/yy", "/"},
      {"%e/%m/%Y", "d/MM/yyyy", "/"},
      {"%-d.%-m.%Y", "d.M.yyyy", "."},
      {"%d %b %Y", "dd MM yyyy", " "},
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5",
       "yyyy\xE5\xB9\xB4MM\xE6\x9C\x88"
       "dd\xE6\x97\xA5",
       "\xE5\xB9\xB4"},
      {"%d/%m/%Y (day)", "dd/MM/yyyy (\"day\")", "/"},
      {"%Y%m%d", "yyyyMMdd", "/"},  // no separator: the default one
      {"", "d/MM/yyyy", "/"},
  };
  for (const Case& c : cases) {
    std::string format, separator;
    platform::ShortDateFormatOf(c.strftime, format, separator);
    EXPECT_EQ(format, c.format) << c.strftime;
    EXPECT_EQ(separator, c.separator) << c.strftime;
  }
}

// "/" in the picture stands for the separator, doubled letters pad to two digits and yyyy to four
// (987 becomes 0987), and y alone gives 9 for 2009; text in single or double quotes is copied
// without its quotes.
TEST(RegionalSettings, ShortDateText) {
  struct Case {
    const char* format;
    const char* separator;
    int year, month, day;
    const char* text;
  };
  const Case cases[] = {
      {"d/MM/yyyy", "/", 2024, 3, 5, "5/03/2024"},
      {"d/MM/yyyy", "-", 2024, 3, 5, "5-03-2024"},  // "/" stands for the separator
      {"dd.MM.yyyy", ".", 2024, 3, 5, "05.03.2024"},
      {"dd.mm.yy", ".", 2024, 3, 5, "05.03.24"},  // lower-case m is the month too
      {"mm/dd/yy", "/", 2009, 12, 25, "12/25/09"},
      {"yyyy-MM-dd", "/", 987, 1, 2, "0987-01-02"},
      {"d/M/y", "/", 2009, 3, 5, "5/3/9"},
      {"dd/MM/yyyy (\"day\")", "/", 2024, 3, 5, "05/03/2024 (day)"},
      {"dd 'of' MM", "/", 2024, 3, 5, "05 of 03"},
  };
  for (const Case& c : cases) {
    RegionalSettings settings;
    settings.shortDateFormat = c.format;
    settings.dateSeparator = c.separator;
    EXPECT_EQ(platform::FormatShortDate(c.year, c.month, c.day, settings), c.text) << c.format;
  }
}

// The current settings are process-wide, so the test puts the defaults back and leaves the later
// tests unaffected.
TEST(RegionalSettings, CurrentSettingsCanBeSet) {
  RegionalSettings euro;
  euro.currencyString = "EUR";
  euro.negCurrFormat = 8;
  platform::SetCurrentRegionalSettings(euro);
  EXPECT_EQ(platform::CurrentRegionalSettings(), euro);
  platform::SetCurrentRegionalSettings(RegionalSettings());
  EXPECT_EQ(platform::CurrentRegionalSettings(), RegionalSettings());
}

// Sets environment variables for the life of the object and puts the old values back.
class ScopedEnvironment {
 public:
  // Each variable returns to the value it had before its first Set: rewritten when it had one,
  // removed when it had none.
  ~ScopedEnvironment() {
    for (const auto& [name, value] : FSaved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const char* value) {
    // Only the first Set of a name records its old value, so several Sets of one name still
    // restore the value from before all of them.
    if (!FSaved.count(name)) {
      const char* old = std::getenv(name.c_str());
      // nullopt records that the variable was unset, and the destructor then unsets it.
      FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> FSaved;
};

// The locales are compiled into a temporary directory and LOCPATH points there, so the test does
// not depend on what the machine has installed; without localedef or the sources it is skipped.
TEST(RegionalSettings, ReadFromRealLocales) {
  xbtest::TempDir dir;
  if (!xbtest::CompileLocale(dir.path(), "de_DE") || !xbtest::CompileLocale(dir.path(), "en_US"))
    GTEST_SKIP() << "localedef or the locale sources are missing";
  ScopedEnvironment environment;
  // The environment object is declared after the directory, so it is destroyed first and LOCPATH
  // is restored before the directory goes away.
  environment.Set("LOCPATH", dir.path().c_str());

  const RegionalSettings german = platform::ReadRegionalSettings("de_DE.UTF-8");
  EXPECT_EQ(german.currencyString, "\xE2\x82\xAC");
  // Code 3 is "1,234.50 $" and negative code 8 is "-1,234.50 $", which the German money text below
  // confirms.
  EXPECT_EQ(german.currencyFormat, 3);
  EXPECT_EQ(german.negCurrFormat, 8);
  EXPECT_EQ(german.thousandSeparator, ".");
  EXPECT_EQ(german.decimalSeparator, ",");
  EXPECT_EQ(german.shortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(german.dateSeparator, ".");
  EXPECT_EQ(platform::FormatMoney(int64_t{-12345678900}, german), "-1.234.567,89 \xE2\x82\xAC");
  EXPECT_EQ(platform::FormatShortDate(2024, 3, 5, german), "05.03.2024");

  const RegionalSettings american = platform::ReadRegionalSettings("en_US.UTF-8");
  EXPECT_EQ(american.currencyString, "$");
  EXPECT_EQ(american.currencyFormat, 0);
  EXPECT_EQ(american.negCurrFormat, 1);
  EXPECT_EQ(american.thousandSeparator, ",");
  EXPECT_EQ(american.decimalSeparator, ".");
  EXPECT_EQ(american.shortDateFormat, "MM/dd/yyyy");
  EXPECT_EQ(american.dateSeparator, "/");

  // With no name, each category follows the environment: LC_ALL, then its own variable, then
  // LANG.
  environment.Set("LC_ALL", nullptr);
  environment.Set("LC_MONETARY", nullptr);
  environment.Set("LC_NUMERIC", nullptr);
  environment.Set("LANG", "de_DE.UTF-8");
  environment.Set("LC_TIME", "en_US.UTF-8");
  RegionalSettings mixed = platform::ReadRegionalSettings();
  EXPECT_EQ(mixed.currencyString, "\xE2\x82\xAC");
  EXPECT_EQ(mixed.decimalSeparator, ",");
  EXPECT_EQ(mixed.shortDateFormat, "MM/dd/yyyy");
  // LC_ALL overrides every category variable, so the result must equal the American settings read
  // by name.
  environment.Set("LC_ALL", "en_US.UTF-8");
  mixed = platform::ReadRegionalSettings();
  EXPECT_EQ(mixed, american);
  // "C" through LC_ALL wins over the German LANG and gives the defaults.
  environment.Set("LC_ALL", "C");
  EXPECT_EQ(platform::ReadRegionalSettings(), RegionalSettings());
}

}  // namespace
