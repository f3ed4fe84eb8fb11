#pragma once
// Compressed fixtures, made in the test by libarchive's own write filters, and by liblzma's
// encoder for an xz of a chosen dictionary.
#include <cstdint>
#include <string>
#include <string_view>

namespace quire::testing {

enum class Compressor { Gzip, Bzip2, Xz, Zstd, Lz4 };
inline constexpr Compressor COMPRESSORS[] = {Compressor::Gzip, Compressor::Bzip2, Compressor::Xz,
                                             Compressor::Zstd, Compressor::Lz4};
[[nodiscard]] const char* compressorName(Compressor compressor);

// `plain` as the compressor writes it.
[[nodiscard]] std::string compressed(Compressor compressor, std::string_view plain);
// `plain` as xz with a dictionary of `dictionaryBytes`: what a decoder must hold to read it.
[[nodiscard]] std::string xzWithDictionary(std::string_view plain, std::uint32_t dictionaryBytes);

}  // namespace quire::testing
