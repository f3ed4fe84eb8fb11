/*
 * Makes compressed fixtures in memory, so that tests need no binary files on disk. One path drives
 * libarchive's writer, whose callback appends the output to a string; the other calls liblzma
 * directly, where the dictionary size can be set. Both return a complete stream and throw when the
 * library reports that encoding failed.
 */
#include "support/compressed.h"

#include <archive.h>
#include <archive_entry.h>
#include <lzma.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace quire::testing {

const char* compressorName(Compressor compressor) {
  switch (compressor) {
    case Compressor::Gzip:
      return "gzip";
    case Compressor::Bzip2:
      return "bzip2";
    case Compressor::Xz:
      return "xz";
    case Compressor::Zstd:
      return "zstd";
    case Compressor::Lz4:
      return "lz4";
  }
  return "";
}

// libarchive wants this order: filter and format first, then open, one entry header, its data, and
// close.
std::string compressed(Compressor compressor, std::string_view plain) {
  const std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(),
                                                                  &archive_write_free);
  switch (compressor) {
    case Compressor::Gzip:
      archive_write_add_filter_gzip(a.get());
      break;
    case Compressor::Bzip2:
      archive_write_add_filter_bzip2(a.get());
      break;
    case Compressor::Xz:
      archive_write_add_filter_xz(a.get());
      break;
    case Compressor::Zstd:
      archive_write_add_filter_zstd(a.get());
      break;
    case Compressor::Lz4:
      archive_write_add_filter_lz4(a.get());
      break;
  }
  // The raw format adds no container of its own: the output is the filter's stream around the
  // bytes of a single entry.
  archive_write_set_format_raw(a.get());
  // Written as it comes, not in blocks padded with zeros.
  archive_write_set_bytes_per_block(a.get(), 0);
  std::string out;
  // Returning n tells libarchive that the whole block was taken; a smaller count would make it
  // offer the rest again.
  const auto write = [](archive* /*unused*/, void* to, const void* data, size_t n) -> la_ssize_t {
    static_cast<std::string*>(to)->append(static_cast<const char*>(data), n);
    return static_cast<la_ssize_t>(n);
  };
  if (archive_write_open(a.get(), &out, nullptr, write, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a.get()));
  }
  const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_write_header(a.get(), entry.get());
  // One call may take fewer bytes than offered, so the view shrinks by what was accepted until
  // nothing is left. An empty text skips the loop.
  std::string_view rest = plain;
  while (!rest.empty()) {
    const la_ssize_t n = archive_write_data(a.get(), rest.data(), rest.size());
    if (n <= 0) throw std::runtime_error(archive_error_string(a.get()));
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Closing flushes what the compressor still holds and writes the stream's end, so `out` is
  // complete only after it.
  if (archive_write_close(a.get()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a.get()));
  }
  return out;
}

std::string xzWithDictionary(std::string_view plain, std::uint32_t dictionaryBytes) {
  lzma_options_lzma options{};
  if (lzma_lzma_preset(&options, 0) != 0) throw std::runtime_error("no xz preset");
  // Preset 0 fills the other options; only the dictionary is replaced. Its size is recorded in the
  // xz block header, so even a short text asks the decoder for that much.
  options.dict_size = dictionaryBytes;
  // LZMA_VLI_UNKNOWN ends the filter chain; liblzma reads the array up to it.
  std::array<lzma_filter, 2> filters{{{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
  // The encoder reserves several times the dictionary, but touches little of it for a small text.
  std::string out(lzma_stream_buffer_bound(plain.size()), '\0');
  // Both the start position and the result: the encoder writes from here and moves it past the
  // last byte. The buffer, sized for the worst case, is then cut to it.
  std::size_t size = 0;
  if (lzma_stream_buffer_encode(filters.data(), LZMA_CHECK_CRC64, nullptr,
                                reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(),
                                reinterpret_cast<std::uint8_t*>(out.data()), &size,
                                out.size()) != LZMA_OK) {
    throw std::runtime_error("the xz encoder failed");
  }
  out.resize(size);
  return out;
}

}  // namespace quire::testing
