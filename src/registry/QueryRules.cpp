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

// A hint that the memory at address is read soon; no effect where the compiler has no such hint.
inline void PrefetchForReading(const void* address) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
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
  // Each enterprise's text lies in memory of its own, far from the next one's: asking for the
  // text a few enterprises ahead keeps the scan from waiting on memory at every step.
  constexpr std::size_t kAhead = 16;
  const std::size_t count = list.Count();
  const auto enterprises = list.begin();
  for (std::size_t index = 0; index < count; ++index) {
    if (index + kAhead < count) {
      if (const std::u16string* ahead = SearchedField(enterprises[index + kAhead], kind)) {
        // A text may straddle two cache lines: its first and its last unit.
        PrefetchForReading(ahead->data());
        PrefetchForReading(ahead->data() + ahead->size());
      }
    }
    if (MatchesQuery(enterprises[index], kind, text)) onMatch(index);
  }
}
