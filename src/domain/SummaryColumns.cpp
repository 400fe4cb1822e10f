#include "domain/SummaryColumns.h"

const std::array<std::u16string_view, kSummaryColumnCount>& SummaryHeaders() {
  static constexpr std::array<std::u16string_view, kSummaryColumnCount> kHeaders = {
      u"Название", u"Владелец", u"Форма собственности", u"Продукция", u"Отрасль"};
  return kHeaders;
}

SummaryRow SummaryColumns(const EnterpriseRecord& record) {
  return {FromShortText(record.Name), FromShortText(record.OwnerFullName),
          FromShortText(record.Ownership), FromShortText(record.ProductName),
          FromShortText(record.Industry)};
}

SummaryRow SummaryColumns(const Enterprise& enterprise) {
  return {ThroughShortText(enterprise.Name), ThroughShortText(enterprise.OwnerInfo.FullName),
          ThroughShortText(enterprise.Ownership), ThroughShortText(enterprise.ProductInfo.Name),
          ThroughShortText(enterprise.Industry)};
}
