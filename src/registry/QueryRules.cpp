#include "registry/QueryRules.h"

#include <string>

namespace {

// The field a kind searches, or null for a kind that searches none.
QueryField SearchedField(int kind) noexcept {
  const QueryKind* entry = FindQueryKind(kind);
  return entry ? entry->Field : nullptr;
}

// Whether the field contains the text; nothing is found in an empty field or by an empty text.
bool Contains(const std::u16string& field, std::u16string_view text) {
  // Every field contains the empty text; a query for it would list the whole register.
  if (text.empty() || field.empty()) return false;
  return std::u16string_view(field).find(text) != std::u16string_view::npos;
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
  const QueryField field = SearchedField(kind);
  return field != nullptr && Contains(field(enterprise), text);
}

void ForEachMatch(const EnterpriseList& list, int kind, std::u16string_view text,
                  const std::function<void(std::size_t index)>& onMatch) {
  const QueryField field = SearchedField(kind);
  if (field == nullptr) return;
  // Each enterprise's text lies in memory of its own, far from the next one's: asking for the
  // text a few enterprises ahead keeps the scan from waiting on memory at every step.
  constexpr std::size_t kAhead = 16;
  const std::size_t count = list.Count();
  const auto enterprises = list.begin();
  for (std::size_t index = 0; index < count; ++index) {
    if (index + kAhead < count) {
      const std::u16string& ahead = field(enterprises[index + kAhead]);
      // A text may straddle two cache lines: its first and its last unit.
      PrefetchForReading(ahead.data());
      PrefetchForReading(ahead.data() + ahead.size());
    }
    if (Contains(field(enterprises[index]), text)) onMatch(index);
  }
}
