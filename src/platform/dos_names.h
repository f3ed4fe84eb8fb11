#pragma once
#include <string>
#include <string_view>

namespace quire::platform {

// A name from a book or the command line as a DOS program would take it: "\" separates
// directories too, and letter case does not matter. The name as given is preferred; otherwise the
// first case-insensitive match, component by component. Without a match, the name as given.
[[nodiscard]] std::string resolveDosName(std::string_view name);

}  // namespace quire::platform
