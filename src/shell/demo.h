#pragma once
// quire --demo: the reader's own copy of the installed demo book, where it can keep the place.
#include <string>
#include <string_view>

namespace quire::shell {

// The copy's folder, dataHome/quire/demo, copied from installed the first time; a copy already
// there is taken as it is. Half copies that runs killed while copying left are removed first.
// "" with error set when there is none.
[[nodiscard]] std::string demoCopy(std::string_view installed, std::string_view dataHome,
                                   std::string& error);

}  // namespace quire::shell
