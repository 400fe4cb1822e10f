#pragma once
// UTF-16 to UTF-8 for the texts of error messages, which travel as std::exception::what().

#include <string>
#include <string_view>

// An unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
