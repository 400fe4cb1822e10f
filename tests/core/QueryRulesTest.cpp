#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/Business.h"
#include "domain/TextUtf8.h"
#include "domain/ValueLists.h"
#include "registry/EnterpriseList.h"
#include "registry/QueryRules.h"
#include "support/TestFiles.h"

namespace {

// An enterprise whose every text is a distinct word, none a part of another.
Enterprise MarkedEnterprise() {
  Enterprise e;
  e.Name = u"Альфа";
  e.Ownership = u"Бета";
  e.Industry = u"Гамма";
  e.PartnerCount = 7;
  e.Competition = u"Дельта";
  e.OwnerInfo = {u"Эпсилон", u"Дзета", u"Эта", u"Тета"};
  e.ProductInfo = {u"Йота", u"Каппа", u"Лямбда"};
  return e;
}

// The text a kind searches, as a place to write into.
std::u16string* FieldOf(Enterprise& e, int kind) {
  const QueryKind* entry = FindQueryKind(kind);
  if (entry == nullptr || !entry->Field) return nullptr;
  return &EnterpriseText(e, *entry->Field);
}

// The marked enterprise with `stored` in the field of `kind`, as it comes back from the data
// file: every text has passed through the record.
Enterprise StoredEnterprise(int kind, std::u16string_view stored) {
  Enterprise e = MarkedEnterprise();
  if (std::u16string* field = FieldOf(e, kind)) *field = stored;
  return Enterprise(ToRecord(e));
}

struct QueryCase {
  const char* label;
  int kind;
  std::u16string stored;  // the searched field's value
  std::u16string text;
  bool matches;
};

const QueryCase kCases[] = {
    {"start of the name", 0, u"нефтебаза", u"нефте", true},
    {"a run inside the name", 0, u"нефтебаза", u"тебаз", true},
    {"letter case counts", 0, u"нефтебаза", u"Нефте", false},
    {"capital oil does not find the oil depot", 0, u"нефтебаза", u"Нефть", false},
    {"upper case does not find lower", 0, u"нефтебаза", u"НЕФТЕБАЗА", false},
    {"whole name", 0, u"нефтебаза", u"нефтебаза", true},
    {"empty text finds nothing", 0, u"нефтебаза", u"", false},
    {"empty field is found by nothing", 0, u"", u"а", false},
    {"empty text on an empty field", 0, u"", u"", false},
    {"text longer than the field", 0, u"Завод", u"Заводы", false},
    {"trailing blank in the text", 0, u"Завод", u"Завод ", false},
    {"trailing blank where the field has one", 0, u"Завод №1", u"Завод ", true},
    {"leading blank in the text", 0, u"Завод", u" Завод", false},
    {"leading blank in the field", 0, u" Завод", u"Завод", true},
    {"character outside the code page", 0, u"Завод 中", u"中", false},
    {"text holding such a character", 0, u"Завод 中", u"Завод 中", false},
    {"owner ending in it", 1, u"Иванов Пётр", u"ов", true},
    {"owner starting with it", 1, u"овчинникова", u"ов", true},
    {"owner with it in the middle", 1, u"Смирнова Анна", u"ов", true},
    {"owner with it only in capitals", 1, u"ОВЧАРОВ", u"ов", false},
    {"owner without it", 1, u"Ким Ир", u"ов", false},
    {"part of the INN", 2, u"7701234567", u"0123", true},
    {"INN with a blank", 2, u"7701234567", u"7701 ", false},
    {"part of the OGRNIP", 3, u"304500116000157", u"3045", true},
    {"form found", 4, u"Частная", u"Частная", true},
    {"private does not find state", 4, u"Государственная", u"Частная", false},
    {"form stored in lower case, private", 4, u"частная", u"Частная", false},
    {"form stored in lower case, state", 4, u"государственная", u"Государственная", false},
    {"a typed value that contains the entry", 4, u"Частная собственность", u"Частная", true},
    {"mining does not find mining and extraction", 5, u"ГОРНОДОБЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ",
     u"ГОРНАЯ ПРОМЫШЛЕННОСТЬ", false},
    {"industry found", 5, u"ГОРНАЯ ПРОМЫШЛЕННОСТЬ", u"ГОРНАЯ ПРОМЫШЛЕННОСТЬ", true},
    {"product", 6, u"Трубы стальные", u"стальные", true},
    {"product case", 6, u"Трубы стальные", u"Стальные", false},
    // What stands for a missing character in the file is found as itself, never by the missing
    // character or by another one the code page lacks.
    {"question mark for a missing character", 0, u"Завод ?", u"?", true},
    {"missing character against its stand-in", 0, u"Завод ?", u"中", false},
    {"stand-in inside a longer text", 0, u"Завод ?", u"д 中", false},
    {"look-alike is not the character", 0, u"Завод a", u"\u0101", false},
    {"byte 0x98 as the character it reads as", 0, u"a\u0098b", u"\u0098", true},
    {"surrogate pair finds nothing", 0, u"Завод ??", u"\U0001F600", false},
    {"every character of the upper half", 6, u"ЁёЂђ№€", u"Ђђ№", true},
};

TEST(MatchesQuery, TableOfCases) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(MatchesQuery(StoredEnterprise(c.kind, c.stored), c.kind, c.text), c.matches);
  }
}

// The register's query answers each case of the table as the rule for one enterprise does.
TEST(ForEachMatch, AgreesWithTheRuleForEveryCase) {
  ScratchFolder folder;
  std::vector<EnterpriseRecord> records;
  for (const auto& c : kCases) records.push_back(ToRecord(StoredEnterprise(c.kind, c.stored)));
  WriteBytes(folder / "in.clt", FileOf(records));
  EnterpriseList list(folder / "in.clt");
  list.LoadAll();
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const QueryCase& c = kCases[i];
    bool found = false;
    ForEachMatch(list, c.kind, c.text, [&](std::size_t index) { found = found || index == i; });
    EXPECT_EQ(found, c.matches) << c.label;
  }
}

// Each kind searches its own field and no other; the passport, GOST, product type, competition
// and count are searched by none.
TEST(MatchesQuery, EachKindSearchesItsOwnField) {
  const Enterprise e = MarkedEnterprise();
  const std::u16string searched[] = {u"Альфа", u"Эпсилон", u"Эта", u"Тета",
                                     u"Бета",  u"Гамма",   u"Йота"};
  const std::u16string unsearched[] = {u"Дзета", u"Каппа", u"Лямбда", u"Дельта", u"7"};
  for (int kind = 0; kind < 7; ++kind) {
    for (int other = 0; other < 7; ++other) {
      EXPECT_EQ(MatchesQuery(e, kind, searched[other]), kind == other)
          << "kind " << kind << ", text " << ToUtf8(searched[other]);
    }
    for (const auto& text : unsearched) {
      EXPECT_FALSE(MatchesQuery(e, kind, text)) << "kind " << kind << ", text " << ToUtf8(text);
    }
  }
}

// The kinds searched by a value list, and which list each offers; the others take a free text.
TEST(QueryKinds, OnlyOwnershipAndIndustryOfferAValueList) {
  for (std::size_t kind = 0; kind < QueryKinds.size(); ++kind) {
    SCOPED_TRACE(kind);
    const std::vector<std::u16string_view> values(QueryKinds[kind].Values.begin(),
                                                  QueryKinds[kind].Values.end());
    if (kind == 4) {
      EXPECT_EQ(values,
                std::vector<std::u16string_view>(OwnershipForms.begin(), OwnershipForms.end()));
    } else if (kind == 5) {
      EXPECT_EQ(values, std::vector<std::u16string_view>(Industries.begin(), Industries.end()));
    } else {
      EXPECT_FALSE(QueryKinds[kind].HasValueList());
    }
  }
  EXPECT_EQ(FindQueryKind(-1), nullptr);
  EXPECT_EQ(FindQueryKind(static_cast<int>(QueryKinds.size())), nullptr);
  EXPECT_FALSE(FindQueryKind(7)->Field.has_value());  // the empty entry
}

TEST(MatchesQuery, KindsOutsideTheSearchingOnesFindNothing) {
  const Enterprise e = MarkedEnterprise();
  for (const int kind : {7, -1, 8, 1000, -1000}) {
    for (const std::u16string_view text : {u"Альфа", u"а", u"Эпсилон", u""}) {
      EXPECT_FALSE(MatchesQuery(e, kind, text)) << "kind " << kind << ", text " << ToUtf8(text);
    }
  }
}

// A register of `count` enterprises in which every third one, from the first, is a "Завод" and the
// others are a "Цех"; the owner and the product are named after the enterprise.
std::vector<EnterpriseRecord> WorksAndShops(std::size_t count) {
  std::vector<EnterpriseRecord> records;
  for (std::size_t i = 0; i < count; ++i) {
    const std::u16string number(1, static_cast<char16_t>(u'A' + i % 26));
    records.push_back(SampleRecord((i % 3 == 0 ? u"Завод " : u"Цех ") + number));
  }
  return records;
}

std::vector<std::size_t> EveryThird(std::size_t count) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < count; i += 3) indices.push_back(i);
  return indices;
}

// Short registers and registers longer than the scan's look-ahead alike.
TEST(ForEachMatch, HandsOverEveryMatchOnceInListOrder) {
  for (const std::size_t count : {0u, 1u, 2u, 16u, 17u, 40u}) {
    ScratchFolder folder;
    WriteBytes(folder / "in.clt", FileOf(WorksAndShops(count)));
    EnterpriseList list(folder / "in.clt");
    list.LoadAll();

    struct Case {
      int kind;
      std::u16string_view text;
      std::vector<std::size_t> expected;
    };
    std::vector<std::size_t> all(count);
    for (std::size_t i = 0; i < count; ++i) all[i] = i;
    const Case cases[] = {
        {0, u"Завод", EveryThird(count)},
        {1, u"Завод", EveryThird(count)},  // the owner is named after the enterprise
        {6, u"Завод", EveryThird(count)},  // and so is the product
        {4, u"Частная", all},
        {5, u"МЕТАЛЛУРГИЯ", all},
        {2, u"Завод", {}},
        {0, u"", {}},
        {7, u"Завод", {}},
        {-1, u"Завод", {}},
    };
    for (const auto& c : cases) {
      std::vector<std::size_t> found;
      ForEachMatch(list, c.kind, c.text, [&](std::size_t index) { found.push_back(index); });
      EXPECT_EQ(found, c.expected)
          << count << " enterprises, kind " << c.kind << ", text " << ToUtf8(c.text);
    }
  }
}

}  // namespace
