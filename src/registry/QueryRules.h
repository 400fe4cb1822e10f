#pragma once
// The query rules: which field each kind of query searches and when an enterprise matches.

#include <array>
#include <string_view>

#include "domain/Business.h"

// The entries of the query dialog's kind selector, by kind index. The last entry is empty and
// searches nothing.
inline constexpr std::array<std::u16string_view, 8> QueryKinds = {
    u"Название предприятия",  // 0: Enterprise::Name
    u"Владелец",              // 1: Owner::FullName
    u"ИНН владельца",         // 2: Owner::INN
    u"ОГРНИП",                // 3: Owner::OGRNIP
    u"Форма собственности",   // 4: Enterprise::Ownership, text from OwnershipForms
    u"Отрасль",               // 5: Enterprise::Industry, text from Industries
    u"Продукция",             // 6: Products::Name
    u"",                      // 7: nothing
};

inline constexpr int kOwnershipQuery = 4;
inline constexpr int kIndustryQuery = 5;

// Whether the enterprise's field for the kind contains the text as one contiguous run of UTF-16
// units: case-sensitive, no trimming. An empty text and an empty field never match; a kind
// outside 0..6 (the empty entry, or -1 for no selection) matches nothing.
bool MatchesQuery(const Enterprise& enterprise, int kind, std::u16string_view text);
