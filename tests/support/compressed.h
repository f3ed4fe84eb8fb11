#pragma once
// Compressed fixtures, made in the test by libarchive's own write filters.
#include <string>
#include <string_view>

namespace quire::testing {

enum class Compressor { Gzip, Bzip2, Xz, Zstd, Lz4 };
inline constexpr Compressor COMPRESSORS[] = {Compressor::Gzip, Compressor::Bzip2, Compressor::Xz,
                                             Compressor::Zstd, Compressor::Lz4};
[[nodiscard]] const char* compressorName(Compressor compressor);

// `plain` as the compressor writes it.
[[nodiscard]] std::string compressed(Compressor compressor, std::string_view plain);

}  // namespace quire::testing
