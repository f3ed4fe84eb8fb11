#pragma once
// Text from outside (a file name, a chapter's name, an option word) made safe to put in a message
// on a terminal or in a file.
#include <string>
#include <string_view>

namespace quire::base {

// text with every byte that a terminal could act on written as \xHH: the C0 codes (tab, CR and LF
// too), DEL, the C1 codes in their UTF-8 form (U+0080 to U+009F, as \xc2\x80 to \xc2\x9f), and
// every byte that is not part of well-formed UTF-8 (so a raw C1 byte, or a code page 437 name's
// letter above 127). Printable ASCII and the rest of UTF-8 stay as they are. A backslash is
// doubled only where it would read as the start of an escape: before an "x", another backslash
// or an escaped byte; "SUB\CH1.TXT" stays as it is.
[[nodiscard]] std::string visibleText(std::string_view text);

}  // namespace quire::base
