#include "registry/QueryRules.h"

#include <optional>
#include <string>

#include "domain/CodePage.h"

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

// The record slot a kind searches, or none.
std::optional<TextField> SearchedSlot(int kind) noexcept {
  switch (kind) {
    case 0:
      return TextField::Name;
    case 1:
      return TextField::OwnerFullName;
    case 2:
      return TextField::OwnerINN;
    case 3:
      return TextField::OwnerOGRNIP;
    case kOwnershipQuery:
      return TextField::Ownership;
    case kIndustryQuery:
      return TextField::Industry;
    case 6:
      return TextField::ProductName;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool MatchesQuery(const Enterprise& enterprise, int kind, std::u16string_view text) {
  const std::u16string* field = SearchedField(enterprise, kind);
  // Every field contains the empty text; a query for it would list the whole register.
  if (field == nullptr || text.empty() || field->empty()) return false;
  return std::u16string_view(*field).find(text) != std::u16string_view::npos;
}

void ForEachMatch(const EnterpriseList& list, int kind, std::u16string_view text,
                  const std::function<void(std::size_t index)>& onMatch) {
  const std::optional<TextField> field = SearchedSlot(kind);
  if (!field || text.empty()) return;
  // The register holds its texts as code page bytes, one byte for each character and each
  // character for one byte: a text contains the search text exactly when its bytes contain the
  // search text's bytes. A search text with a character the code page lacks reads back otherwise,
  // and no stored text can contain it.
  const std::string bytes = codepage::Encode(text);
  if (codepage::Decode(bytes) != text) return;
  const std::size_t count = list.Count();
  for (std::size_t index = 0; index < count; ++index) {
    if (list.TextBytes(index, *field).find(bytes) != std::string_view::npos) onMatch(index);
  }
}
