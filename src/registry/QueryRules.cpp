#include "registry/QueryRules.h"

#include <string>

namespace {

// The field a kind searches, or null for a kind that searches none.
const std::u16string* SearchedField(const Enterprise& enterprise, int kind) noexcept {
  switch (kind) {
    case 0:
      return &enterprise.Name;
    case 1:
      return &enterprise.OwnerInfo.FullName;
    case 2:
      return &enterprise.OwnerInfo.INN;
    case 3:
      return &enterprise.OwnerInfo.OGRNIP;
    case kOwnershipQuery:
      return &enterprise.Ownership;
    case kIndustryQuery:
      return &enterprise.Industry;
    case 6:
      return &enterprise.ProductInfo.Name;
    default:
      return nullptr;
  }
}

}  // namespace

bool MatchesQuery(const Enterprise& enterprise, int kind, std::u16string_view text) {
  const std::u16string* field = SearchedField(enterprise, kind);
  // Every field contains the empty text; a query for it would list the whole register.
  if (field == nullptr || text.empty() || field->empty()) return false;
  return std::u16string_view(*field).find(text) != std::u16string_view::npos;
}
