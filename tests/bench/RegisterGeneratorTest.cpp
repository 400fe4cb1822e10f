/*
 * Exercises the register generator from its check digits up to a loaded file. Fixed numbers first
 * establish what InnChecksOut and OgrnipChecksOut accept, and the last test then relies on both to
 * judge the generated owners. Between them, registers generated in memory are compared to show
 * that the seed alone decides the records. The last test writes a file, compares its bytes with
 * the same register in memory and reads it back through EnterpriseList.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "domain/TextUtf8.h"
#include "domain/ValueLists.h"
#include "registry/EnterpriseList.h"
#include "samples/RegisterGenerator.h"
#include "support/TestFiles.h"

namespace {

template <typename List>
bool OneOf(const List& list, const std::u16string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// One unit from U+0400 to U+04FF is enough, so mixed text passes and an empty text does not.
bool HasCyrillic(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return c >= 0x0400 && c <= 0x04FF; });
}

TEST(RegisterGeneratorTest, CheckDigits) {
  struct Case {
    std::u16string_view Digits;
    bool Inn;
    bool Valid;
  };
  // For the OGRNIP rows, 30450011600015 leaves 7 when divided by 13, which is the last digit of
  // the valid number; with a leading 4 the remainder becomes 4 and no longer matches.
  const Case cases[] = {
      {u"500100732259", true, true},      {u"500100732258", true, false},  // last check digit off
      {u"500100732159", true, false},                                      // first check digit off
      {u"50010073225", true, false},                                       // too short
      {u"50010073225A", true, false},                                      // not a digit
      {u"304500116000157", false, true},  {u"304500116000158", false, false},
      {u"404500116000157", false, false},  // a changed digit breaks the remainder
      {u"30450011600015", false, false},
  };
  for (const Case& c : cases) {
    const bool valid = c.Inn ? InnChecksOut(c.Digits) : OgrnipChecksOut(c.Digits);
    EXPECT_EQ(valid, c.Valid) << std::string(c.Digits.begin(), c.Digits.end());
  }
}

TEST(RegisterGeneratorTest, SameSeedSameRegisterOtherSeedAnother) {
  EXPECT_EQ(GenerateRegister(50, 1), GenerateRegister(50, 1));
  EXPECT_NE(GenerateRegister(50, 1), GenerateRegister(50, 2));
  // A shorter register is the start of a longer one from the same seed.
  const auto longer = GenerateRegister(80, 3);
  // Holds only while the requested count has no influence on the records drawn before the end.
  EXPECT_EQ(GenerateRegister(40, 3),
            std::vector<EnterpriseRecord>(longer.begin(), longer.begin() + 40));
}

TEST(RegisterGeneratorTest, FileLoadsAsARealisticRegister) {
  constexpr std::size_t kCount = 2000;
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  WriteRegisterFile(path, kCount, 42);
  EXPECT_EQ(ReadBytes(path), FileOf(GenerateRegister(kCount, 42)));

  EnterpriseList list(path);
  list.LoadAll();
  // Fatal on a mismatch, since the loop below would otherwise judge an incomplete register.
  ASSERT_EQ(list.Count(), kCount);

  std::set<std::u16string> names;
  std::set<std::u16string> ownership;
  std::set<std::u16string> industries;
  for (const Enterprise& e : list) {
    const Owner& owner = e.OwnerInfo;
    const Products& product = e.ProductInfo;
    // Every text is one the code page holds: nothing came back as "?".
    for (const std::u16string* text :
         {&e.Name, &e.Ownership, &e.Industry, &e.Competition, &owner.FullName, &owner.Passport,
          &owner.INN, &owner.OGRNIP, &product.Name, &product.GOST, &product.Kind}) {
      EXPECT_FALSE(text->empty());
      EXPECT_EQ(text->find(u'?'), std::u16string::npos) << ToUtf8(*text);
    }
    EXPECT_TRUE(HasCyrillic(e.Name));
    // Two spaces separate the three parts of a full name.
    EXPECT_EQ(std::count(owner.FullName.begin(), owner.FullName.end(), u' '), 2);
    EXPECT_TRUE(InnChecksOut(owner.INN));
    EXPECT_TRUE(OgrnipChecksOut(owner.OGRNIP));
    EXPECT_EQ(owner.OGRNIP[0], u'3');  // a private entrepreneur's number
    EXPECT_EQ(owner.Passport.size(), 11u);
    EXPECT_TRUE(product.GOST.starts_with(u"ГОСТ "));
    EXPECT_TRUE(OneOf(OwnershipForms, e.Ownership));
    EXPECT_TRUE(OneOf(Industries, e.Industry));
    EXPECT_TRUE(OneOf(CompetitionLevels, e.Competition));
    EXPECT_GE(e.PartnerCount, 0);
    names.insert(e.Name);
    ownership.insert(e.Ownership);
    industries.insert(e.Industry);
  }
  // Varied enough to make queries select some enterprises and not others.
  EXPECT_GT(names.size(), 100u);
  // Each value was found in its list above, so equal sizes mean that every listed form occurred at
  // least once, as long as the list repeats none.
  EXPECT_EQ(ownership.size(), OwnershipForms.size());
  EXPECT_EQ(industries.size(), Industries.size());
}

}  // namespace
