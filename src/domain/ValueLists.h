/*
 * Fixed lists of ownership forms, industries and competition levels, held as compile-time views of
 * string literals.
 */
#pragma once
// The values the dialogs offer as suggestions; a record stores whatever text its field holds.

#include <array>
#include <string_view>

inline constexpr std::array<std::u16string_view, 2> OwnershipForms = {u"Частная",
                                                                      u"Государственная"};

// The size is written out: with fewer texts the remaining entries would be empty views, with more
// the code would not compile.
inline constexpr std::array<std::u16string_view, 10> Industries = {
    u"ГОРНАЯ ПРОМЫШЛЕННОСТЬ",
    u"ГОРНОДОБЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ",
    u"МАШИНОСТРОЕНИЕ",
    u"МЕТАЛЛУРГИЯ",
    u"НЕФТЕПЕРЕРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ",
    u"ЛЕГКАЯ ПРОМЫШЛЕННОСТЬ",
    u"ДЕРЕВООБРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ",
    u"ПРИБОРОСТРОЕНИЕ",
    u"ТЕПЛОЭНЕРГЕТИКА",
    u"ТЯЖЕЛАЯ ПРОМЫШЛЕННОСТЬ",
};

// Ordered from low to high.
inline constexpr std::array<std::u16string_view, 3> CompetitionLevels = {u"Низкая", u"Средняя",
                                                                         u"Высокая"};
