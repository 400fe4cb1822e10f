#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "domain/IntegerRule.h"
#include "domain/TextUtf8.h"

namespace {

struct Case {
  std::u16string text;
  std::optional<std::int32_t> value;  // nothing: rejected
};

const Case kCases[] = {
    // Decimal, signs and leading spaces.
    {u"0", 0},
    {u"42", 42},
    {u"  -12", -12},
    {u"+7", 7},
    {u"-0", 0},
    {u"007", 7},
    {u"2147483647", 2147483647},
    {u"-2147483648", -2147483647 - 1},
    {u"00000000000000000000002147483647", 2147483647},
    {u"2147483648", std::nullopt},
    {u"-2147483649", std::nullopt},
    {u"99999999999999999999", std::nullopt},
    // Hexadecimal after each prefix, digits of either case.
    {u"$1F", 31},
    {u"$1f", 31},
    {u"x10", 16},
    {u"X10", 16},
    {u"0x7FFFFFFF", 2147483647},
    {u"0X80000000", -2147483647 - 1},
    {u"0xFFFFFFFF", -1},
    {u"$ffffffff", -1},
    {u"-$1", -1},
    {u"-0xFFFFFFFF", 1},
    {u" +$A", 10},
    {u"$000000001", 1},
    {u"$100000000", std::nullopt},
    {u"$", std::nullopt},
    {u"0x", std::nullopt},
    {u"$G", std::nullopt},
    {u"$-1", std::nullopt},
    {u"0x$1", std::nullopt},
    {u"1F", std::nullopt},
    {u"00x1", std::nullopt},
    // Nothing may follow the digits, and only the leading blanks are skipped.
    {u"12 ", std::nullopt},
    {u"1 2", std::nullopt},
    {u"- 5", std::nullopt},
    {u"12a", std::nullopt},
    {u"abc", std::nullopt},
    {u"--1", std::nullopt},
    {u"+", std::nullopt},
    {u"", std::nullopt},
    {u"   ", std::nullopt},
    {u"\t5", std::nullopt},
    {u"\u00A05", std::nullopt},  // a no-break space is not a space
    {u"\uFF11", std::nullopt},   // a full-width digit one
    {u"1\uFF10", std::nullopt},
    {u"$\uFF21", std::nullopt},  // a full-width letter A
    {u"\u0661", std::nullopt},   // an Arabic-Indic digit one
    {u"1.5", std::nullopt},
    {u"1e3", std::nullopt},
    {std::u16string(u"1\0", 2), std::nullopt},
};

TEST(IntegerRule, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(ToUtf8(c.text));
    if (c.value) {
      EXPECT_EQ(StrToInt(c.text), *c.value);
    } else {
      EXPECT_THROW(StrToInt(c.text), NotAnIntegerError);
    }
  }
}

TEST(IntegerRule, MessageQuotesTheWholeText) {
  struct Message {
    std::u16string text;
    std::string what;
  };
  const Message messages[] = {
      {u"12 ", "''12 '' is not a valid integer value"},
      {u"", "'''' is not a valid integer value"},
      {u"  пять", "''  пять'' is not a valid integer value"},
      // Markup is quoted as it is; a NUL is shown as the symbol for NUL and cuts nothing off.
      {u"<b>12</b>", "''<b>12</b>'' is not a valid integer value"},
      {std::u16string(u"12\0 34", 6), "''12\u2400 34'' is not a valid integer value"},
      {std::u16string(u"\0", 1), "''\u2400'' is not a valid integer value"},
  };
  for (const Message& m : messages) {
    try {
      StrToInt(m.text);
      ADD_FAILURE() << m.what;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), m.what.c_str());
    }
  }
}

}  // namespace
