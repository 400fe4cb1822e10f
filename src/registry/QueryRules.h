#pragma once
// The query rules: which field each kind of query searches and when an enterprise matches.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "domain/Business.h"
#include "domain/RecordFields.h"
#include "domain/ValueLists.h"
#include "registry/EnterpriseList.h"

// One entry of the query dialog's kind selector.
struct QueryKind {
  std::u16string_view Caption;
  // The text the kind searches; none for the empty entry, which searches nothing.
  std::optional<TextField> Field;
  // The values the dialog offers for the kind; empty for a kind searched by a free text.
  std::span<const std::u16string_view> Values;

  bool HasValueList() const noexcept { return !Values.empty(); }
};

// The entries of the kind selector, by kind index. The last entry is empty and searches nothing.
inline constexpr std::array<QueryKind, 8> QueryKinds = {{
    {u"Название предприятия", TextField::Name, {}},
    {u"Владелец", TextField::OwnerFullName, {}},
    {u"ИНН владельца", TextField::OwnerINN, {}},
    {u"ОГРНИП", TextField::OwnerOGRNIP, {}},
    {u"Форма собственности", TextField::Ownership, OwnershipForms},
    {u"Отрасль", TextField::Industry, Industries},
    {u"Продукция", TextField::ProductName, {}},
    {u"", std::nullopt, {}},
}};

// The kind at an index of the selector; null outside it (-1 stands for no selection).
constexpr const QueryKind* FindQueryKind(int kind) noexcept {
  if (kind < 0 || static_cast<std::size_t>(kind) >= QueryKinds.size()) return nullptr;
  return &QueryKinds[static_cast<std::size_t>(kind)];
}

// Whether the enterprise's field for the kind contains the text as one contiguous run of UTF-16
// units: case-sensitive, no trimming. An empty text and an empty field never match; the empty
// entry, and a kind outside the selector (-1 for no selection), match nothing.
bool MatchesQuery(const Enterprise& enterprise, int kind, std::u16string_view text);

// Runs a query over the register: tests every enterprise once, in list order, and hands the index
// of each one that matches to onMatch, in list order.
void ForEachMatch(const EnterpriseList& list, int kind, std::u16string_view text,
                  const std::function<void(std::size_t index)>& onMatch);
