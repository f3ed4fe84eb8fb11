#pragma once
// A compressed chapter searched in what it holds, for the book's search: decompressed on a worker
// into a pipe, its lines read from the pipe in order and seen as the viewer sees a compressed
// chapter (Linux text, read through a spool). No file is written; memory is fixed whatever the
// stream holds.
#include <optional>
#include <string_view>

#include "base/decompressor.h"

namespace quire::base {
class BreakCheck;
}
namespace quire::text {
class TextFile;
}

namespace quire::viewer {

class PhraseMatcher;

// What a compressed chapter is read with: the decompression library to load, and the break check
// that its reading asks, as a chapter file's reads ask theirs.
struct Unpacking {
  std::string_view library = base::Decompressor::LIBRARY;
  const base::BreakCheck* breaks = nullptr;
};

// The compressor whose magic starts the file open in `file`; None for any other.
[[nodiscard]] base::Compression compressionOfFile(const text::TextFile& file);

// Whether what the compressed file open in `file` holds has a line with the phrase: read up to the
// first match or the end of the stream. A damaged stream ends there, a library that cannot be
// loaded holds nothing: neither is told. nullopt when a break stopped the reading.
[[nodiscard]] std::optional<bool> compressedHolds(const text::TextFile& file,
                                                  base::Compression compression,
                                                  const PhraseMatcher& matcher,
                                                  const Unpacking& unpacking);

}  // namespace quire::viewer
