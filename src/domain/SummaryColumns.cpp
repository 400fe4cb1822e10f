/*
 * Builds a table row from a record or an enterprise, both taking each column's field from
 * kSummaryFields.
 */
#include "domain/SummaryColumns.h"

// The order must match kSummaryFields, which fills the cells under these headers.
const std::array<std::u16string_view, kSummaryColumnCount>& SummaryHeaders() {
  static constexpr std::array<std::u16string_view, kSummaryColumnCount> kHeaders = {
      u"Название", u"Владелец", u"Форма собственности", u"Продукция", u"Отрасль"};
  return kHeaders;
}

SummaryRow SummaryColumns(const EnterpriseRecord& record) {
  SummaryRow row;
  for (std::size_t column = 0; column < kSummaryColumnCount; ++column) {
    row[column] = FromShortText(record.*RecordSlot(kSummaryFields[column]));
  }
  return row;
}

SummaryRow SummaryColumns(const Enterprise& enterprise) {
  SummaryRow row;
  for (std::size_t column = 0; column < kSummaryColumnCount; ++column) {
    // A 300-unit name is cut to 255 units here, just as storing it would.
    row[column] = ThroughShortText(EnterpriseText(enterprise, kSummaryFields[column]));
  }
  return row;
}
