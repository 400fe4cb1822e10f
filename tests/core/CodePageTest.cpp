#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>

#include "domain/CodePage.h"
#include "domain/ShortText.h"

namespace {

// Where the system's own conversion and the portable table differ: Windows stores a look-alike
// for a Latin letter that Windows-1251 lacks, and converts a surrogate pair unit by unit.
#ifdef _WIN32
const std::string kStoredEAcute = "e";
const std::string kStoredPair = "??";
#else
const std::string kStoredEAcute = "?";
const std::string kStoredPair = "?";
#endif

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
      {u"\u0098", "\x98"},                  // the byte without a character of its own
      {u"中", "?"},                         // not in the code page
      {u"é", kStoredEAcute},                // Latin-1 but not Windows-1251
      {u"\U0001F600x", kStoredPair + "x"},  // a character beyond the basic plane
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
  for (std::size_t i = 4; i < slot.Bytes.size(); ++i)
    slot.Bytes[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(FromShortText(slot), u"aБc");
}

#ifdef _WIN32
// The suite runs under several system code pages; these tests hold under each of them.
TEST(SystemCodePage, IsTheSystemsOwnWhenItHasOneBytePerCharacter) {
  const unsigned system = ::GetACP();
  EXPECT_EQ(codepage::ActiveCodePage(), codepage::SingleByteCodePage(system));
  struct Case {
    unsigned codePage;
    std::string bytes;        // "Жé€" stored
    std::u16string readBack;  // and read back
  };
  const Case cases[] = {
      {1251, "\xC6" + kStoredEAcute + "\x88", u"Жe€"},
      {1252, "?\xE9\x80", u"?é€"},
  };
  bool known = false;
  for (const auto& c : cases) {
    if (c.codePage != codepage::ActiveCodePage()) continue;
    known = true;
    EXPECT_EQ(codepage::Encode(u"Жé€"), c.bytes);
    EXPECT_EQ(codepage::Decode(c.bytes), c.readBack);
    EXPECT_EQ(ThroughShortText(u"Жé€"), c.readBack);
  }
  EXPECT_TRUE(known) << "no expectations for code page " << codepage::ActiveCodePage();
}

TEST(SystemCodePage, MoreThanOneBytePerCharacterFallsBackToWindows1251) {
  struct Case {
    unsigned system;
    unsigned used;
  };
  const Case cases[] = {
      {1251, 1251},  {1252, 1252}, {866, 866},  // single-byte code pages are used as they are
      {65001, 1251},                            // UTF-8
      {932, 1251},   {936, 1251},  {949, 1251}, {950, 1251},  // Japanese, Chinese, Korean
  };
  for (const auto& c : cases) EXPECT_EQ(codepage::SingleByteCodePage(c.system), c.used) << c.system;
}
#endif

}  // namespace
