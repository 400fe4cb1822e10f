#include "registry/QueryRules.h"

#include <optional>
#include <string>

#include "domain/CodePage.h"

namespace {

// The slot a kind searches, or none.
std::optional<TextField> SearchedField(int kind) noexcept {
  const QueryKind* entry = FindQueryKind(kind);
  return entry ? entry->Field : std::nullopt;
}

// Whether the field contains the text; nothing is found in an empty field or by an empty text.
bool Contains(const std::u16string& field, std::u16string_view text) {
  // Every field contains the empty text; a query for it would list the whole register.
  if (text.empty() || field.empty()) return false;
  return std::u16string_view(field).find(text) != std::u16string_view::npos;
}

}  // namespace

bool MatchesQuery(const Enterprise& enterprise, int kind, std::u16string_view text) {
  const std::optional<TextField> field = SearchedField(kind);
  return field && Contains(EnterpriseText(enterprise, *field), text);
}

void ForEachMatch(const EnterpriseList& list, int kind, std::u16string_view text,
                  const std::function<void(std::size_t index)>& onMatch) {
  const std::optional<TextField> field = SearchedField(kind);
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
