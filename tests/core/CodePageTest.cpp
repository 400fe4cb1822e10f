#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <array>
#include <string>

#include "domain/BestFit1251.h"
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
      {u"\u0098", "\x98"},      // the byte without a character of its own
      {u"中", "?"},             // not in the code page
      {u"é", "e"},              // Latin-1 but not Windows-1251: a look-alike
      {u"\U0001F600x", "??x"},  // beyond the basic plane: one "?" per unit, as on Windows
      {std::u16string(1, char16_t{0xD800}) + u"x", "?x"},  // a lone surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codepage::Encode(c.text), c.bytes);
  }
  EXPECT_EQ(codepage::Decode("\xC0\xDF\xA8\x98"), u"АЯЁ\u0098");
}

// Characters outside Windows-1251 are stored as Windows' look-alikes, so the same text gives the
// same bytes on every system. The rows are those of Windows' best-fit table for the code page.
TEST(CodePage, LookAlikesOfWindowsBestFitTable) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"Café Ärzte ß ½ Ｆ", "Cafe Arzte ? ? F"},  // ß and ½ have no look-alike
      {u"ŠšŽžŁł", "SsZzLl"},                       // Latin Extended-A
      {u"ǅ", "?"},                                 // U+01C5: not in the table
      {u"ǰ", "j"},                                 // U+01F0: the table's last Latin row
      {u"↓√", "vv"},                               // arrows and mathematical signs
      {u"╓╖", "\xE3\xAC"},                         // box drawing: Cyrillic "г" and "¬"
      {u"‼", "!"},
      {u"！～", "!~"},                // the fullwidth forms, first and last
      {u"｟", "?"},                   // U+FF5F, just past them
      {u"\u00A0\u00BB", "\xA0\xBB"},  // Latin-1 characters of the code page itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codepage::Encode(c.text), c.bytes);
  }
  // And so in a record's text slot.
  const ShortText slot = ToShortText(u"Café Ärzte ß ½ Ｆ");
  EXPECT_EQ(std::string(slot.Bytes.begin() + 1, slot.Bytes.begin() + 1 + slot.Bytes[0]),
            "Cafe Arzte ? ? F");
}

#ifndef _WIN32
TEST(BestFitTable, RowsAndDefault) {
  EXPECT_EQ(codepage::kBestFit1251.size(), 640u);  // the count the table declares
  EXPECT_EQ(codepage::BestFit1251(u'\0'), 0x00);
  EXPECT_EQ(codepage::BestFit1251(u'é'), 'e');
  EXPECT_EQ(codepage::BestFit1251(u'Ё'), 0xA8);
  EXPECT_EQ(codepage::BestFit1251(u'\u2593'), '-');
  EXPECT_EQ(codepage::BestFit1251(u'\uFF5E'), '~');
  for (const char16_t unit : {u'ß', u'½', u'中', u'\uFFFF', char16_t{0xD800}}) {
    EXPECT_EQ(codepage::BestFit1251(unit), '?') << static_cast<unsigned>(unit);
  }
}

// The portable table: a character is stored as the one byte that reads back as it, any other as
// its look-alike or "?", whichever way the encoder finds the byte.
TEST(CodePage, EveryCharacterOfTheBasicPlaneIsTheByteThatReadsBackAsIt) {
  std::array<int, 0x10000> byteOf;
  byteOf.fill(-1);
  for (int b = 0; b < 256; ++b) byteOf[codepage::DecodeByte(static_cast<unsigned char>(b))] = b;
  for (char32_t unit = 0; unit < 0x10000; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;  // surrogates have cases of their own
    const int expected =
        byteOf[unit] < 0 ? codepage::BestFit1251(static_cast<char16_t>(unit)) : byteOf[unit];
    // The table itself agrees with the code page wherever the code page has the character.
    if (byteOf[unit] >= 0) {
      ASSERT_EQ(codepage::BestFit1251(static_cast<char16_t>(unit)), byteOf[unit]);
    }
    ASSERT_EQ(codepage::Encode(std::u16string(1, static_cast<char16_t>(unit))),
              std::string(1, static_cast<char>(expected)))
        << "U+" << std::hex << static_cast<unsigned>(unit);
  }
}
#endif

TEST(CodePage, EncodeIntoWritesAtMostItsCapacity) {
  struct Case {
    std::u16string text;
    std::size_t capacity;
    std::string bytes;
  };
  const Case cases[] = {
      {u"Мир", 3, "\xCC\xE8\xF0"},
      {u"Мир", 2, "\xCC\xE8"},
      {u"Мир", 0, ""},
      {u"\U0001F600x", 1, "?"},
      {u"", 4, ""},
  };
  for (const auto& c : cases) {
    std::array<unsigned char, 8> buffer;
    buffer.fill(0xEE);
    const std::size_t size = codepage::EncodeInto(c.text, buffer.data(), c.capacity);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)),
              c.bytes);
    for (std::size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
  }
}

TEST(ShortTextSlot, StoringInPlaceRewritesEveryByte) {
  for (const std::u16string& text : {std::u16string(), std::u16string(u"Мир"),
                                     std::u16string(300, u'Ж'), std::u16string(u"a\U0001F600")}) {
    ShortText slot;
    slot.Bytes.fill(0xEE);
    StoreShortText(slot, text);
    EXPECT_EQ(slot, ToShortText(text));
  }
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
      {1251, "\xC6" + std::string("e\x88"), u"Жe€"},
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
