#include <gtest/gtest.h>

#include <string>

#include "registry/SiblingNames.h"

// Every name made from a register's name is known again as that kind of name, and gives back the
// register's name it was made from, whatever dots and escapes that name holds.
TEST(SiblingNames, EachNameMadeIsKnownAgainWithItsBase) {
  for (const std::string base : {"in.clt", "in.clt.bak", "a.journal", "%2Fhome%2Fanna%2Fin.clt"}) {
    SCOPED_TRACE(base);
    const std::string temporary = TemporaryName(base);
    EXPECT_TRUE(IsTemporaryName(temporary, base));
    EXPECT_EQ(BaseOfTemporaryName(temporary), base);
    EXPECT_TRUE(temporary.ends_with(EndingOf(Sibling::Temporary)));
    for (const int number : {0, 1, 12}) {
      EXPECT_TRUE(IsBackupName(BackupName(base, number), base));
      EXPECT_FALSE(IsTemporaryName(BackupName(base, number), base));
    }
    EXPECT_EQ(BackupName(base, 0), base + EndingOf(Sibling::Backup));
    EXPECT_TRUE(IsJournalName(JournalName(base)));
    EXPECT_EQ(BaseOfJournalName(JournalName(base)), base);
    EXPECT_EQ(ChangeLogName(base), base + EndingOf(Sibling::ChangeLog));
    EXPECT_FALSE(IsBackupName(JournalName(base), base));
  }
}

// Names that only look like a kind give no base: nothing of them is ever removed or applied.
TEST(SiblingNames, NearMissesGiveNoBase) {
  for (const char* name : {"in.clt.tmp", "in.clt.~short.tmp", "in.clt.~ABC123XY.tmp", ".tmp",
                           "in.clt.~abc123xy.tmp2", ".~abc123xy.tmp"}) {
    EXPECT_EQ(BaseOfTemporaryName(name), "") << name;
  }
  EXPECT_FALSE(IsJournalName("in.clt.journal2"));
  EXPECT_EQ(BaseOfJournalName("in.clt.bak"), "");
  EXPECT_FALSE(IsBackupName("in.clt.bakx", "in.clt"));
  EXPECT_FALSE(IsBackupName("in.clt.bak", "in"));
}
