#pragma once
// Whole chapter files through the codec, for the authors' tool. Both stream, so a file of any size
// goes through a fixed buffer, and both replace the output only once it is complete and on disk.
#include <string>
#include <string_view>

namespace quire::tools {

// Writes the marker line (ended CR LF) and then each line of the plain file encoded, its line end
// (CR LF, CR or LF) as it was. The plain text ends at a Ctrl-Z as a chapter does. On failure error
// says why and the output, if it existed, is untouched; an output that is a symbolic link is
// refused, never written through. After a success error is empty, or names the attributes of the
// old output that the new one could not keep.
[[nodiscard]] bool encodeFile(std::string_view plainPath, std::string_view outPath,
                              std::string& error);

// Reads a scrambled chapter back: the marker line, however it ends, is dropped and every line
// decoded in full, its line end as it was.
[[nodiscard]] bool decodeFile(std::string_view scrambledPath, std::string_view outPath,
                              std::string& error);

}  // namespace quire::tools
