#pragma once
// The five columns in which an enterprise is listed, in the main table and in query results.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "domain/Business.h"
#include "domain/EnterpriseRecord.h"
#include "domain/RecordFields.h"

inline constexpr std::size_t kSummaryColumnCount = 5;

using SummaryRow = std::array<std::u16string, kSummaryColumnCount>;

// "Название", "Владелец", "Форма собственности", "Продукция", "Отрасль".
const std::array<std::u16string_view, kSummaryColumnCount>& SummaryHeaders();

// The field each column shows: the enterprise's name, its owner's full name, its ownership, its
// product's name and its industry.
inline constexpr std::array<TextField, kSummaryColumnCount> kSummaryFields = {
    TextField::Name, TextField::OwnerFullName, TextField::Ownership, TextField::ProductName,
    TextField::Industry};

// The five texts, decoded from the record.
SummaryRow SummaryColumns(const EnterpriseRecord& record);

// The same five texts for a held enterprise, as its record would give them: each text passes
// through the record's text slot, so a table shows what the file holds.
SummaryRow SummaryColumns(const Enterprise& enterprise);
