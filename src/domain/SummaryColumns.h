#pragma once
// The five columns in which an enterprise is listed, in the main table and in query results.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "domain/Business.h"
#include "domain/EnterpriseRecord.h"

inline constexpr std::size_t kSummaryColumnCount = 5;

using SummaryRow = std::array<std::u16string, kSummaryColumnCount>;

// "Название", "Владелец", "Форма собственности", "Продукция", "Отрасль".
const std::array<std::u16string_view, kSummaryColumnCount>& SummaryHeaders();

// Name, owner's full name, ownership, product name, industry, decoded from the record.
SummaryRow SummaryColumns(const EnterpriseRecord& record);

// The same five texts for a held enterprise, as its record would give them: each text passes
// through the record's text slot, so a table shows what the file holds.
SummaryRow SummaryColumns(const Enterprise& enterprise);
