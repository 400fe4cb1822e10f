#include <gtest/gtest.h>

#include <string>

#include "domain/CodePage.h"
#include "domain/ShortText.h"

namespace {

TEST(CodePage, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(codepage::Encode(codepage::Decode(all)), all);
}

TEST(CodePage, KnownCharacters) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"Abc 1", "Abc 1"},
      {u"АЯая", "\xC0\xDF\xE0\xFF"},
      {u"Ёё№", "\xA8\xB8\xB9"},
      {u"€—«»", "\x88\x97\xAB\xBB"},
      {u"\u0098", "\x98"},       // the byte without a character of its own
      {u"中", "?"},              // not in the code page
      {u"é", "?"},               // Latin-1 but not Windows-1251
      {u"\U0001F600x", "?x"},    // a surrogate pair is one character
      {std::u16string(1, char16_t{0xD800}) + u"x", "?x"},  // a lone surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codepage::Encode(c.text), c.bytes);
  }
  EXPECT_EQ(codepage::Decode("\xC0\xDF\xA8\x98"), u"АЯЁ\u0098");
}

TEST(ShortTextSlot, StoresLengthTextAndZeroTail) {
  const ShortText slot = ToShortText(u"Мир");
  EXPECT_EQ(slot.Bytes[0], 3);
  EXPECT_EQ(slot.Bytes[1], 0xCC);
  EXPECT_EQ(slot.Bytes[2], 0xE8);
  EXPECT_EQ(slot.Bytes[3], 0xF0);
  for (std::size_t i = 4; i < slot.Bytes.size(); ++i) ASSERT_EQ(slot.Bytes[i], 0) << i;
  EXPECT_EQ(FromShortText(slot), u"Мир");
}

TEST(ShortTextSlot, Cases) {
  struct Case {
    const char* what;
    std::u16string stored;
    std::u16string readBack;
  };
  const Case cases[] = {
      {"empty", u"", u""},
      {"300 characters keep the first 255", std::u16string(300, u'Ж'), std::u16string(255, u'Ж')},
      {"exactly 255", std::u16string(255, u'a'), std::u16string(255, u'a')},
      {"a character outside the code page", u"Завод 中", u"Завод ?"},
      {"a pair cut at unit 255 leaves a lone surrogate", std::u16string(254, u'a') + u"\U0001F600",
       std::u16string(254, u'a') + u"?"},
  };
  for (const auto& c : cases) {
    const ShortText slot = ToShortText(c.stored);
    EXPECT_EQ(slot.Bytes[0], c.readBack.size()) << c.what;
    EXPECT_EQ(FromShortText(slot), c.readBack) << c.what;
  }
}

TEST(ShortTextSlot, ReadsOnlyItsLengthIgnoringTheTail) {
  ShortText slot;
  slot.Bytes[0] = 3;
  slot.Bytes[1] = 'a';
  slot.Bytes[2] = 0xC1;  // Б
  slot.Bytes[3] = 'c';
  for (std::size_t i = 4; i < slot.Bytes.size(); ++i) slot.Bytes[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(FromShortText(slot), u"aБc");
}

}  // namespace
