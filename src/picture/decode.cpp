// GraphicsMagick reads every PCX form DOS programs wrote (1-bit, 2-bit CGA, 4-bit planar EGA,
// 8-bit with its palette, 24-bit) and the other common formats; only formats told by their first
// bytes are handed to it, so none of its script or vector readers ever runs.
#include <magick/api.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "picture/picture.h"

namespace quire::picture {

namespace {

constexpr const char* TOO_LARGE = "the picture is too large";

// GraphicsMagick keeps process-wide state: set up once, with our limits, and left for the
// process's end.
void initialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    InitializeMagick(nullptr);
    SetMagickResourceLimit(WidthResource, MAX_SIDE);
    SetMagickResourceLimit(HeightResource, MAX_SIDE);
    SetMagickResourceLimit(PixelsResource, MAX_PIXELS);
    // No pixel cache on disk: a picture too large for memory is refused, not swapped.
    SetMagickResourceLimit(DiskResource, 0);
  });
}

// The coder for the file's first bytes; nullptr for anything else.
const char* formatOf(std::string_view bytes) {
  const auto startsWith = [&bytes](std::string_view magic) { return bytes.starts_with(magic); };
  if (bytes.size() >= 128 && bytes[0] == '\x0a') return "PCX";
  if (startsWith("BM")) return "BMP";
  if (startsWith("GIF87a") || startsWith("GIF89a")) return "GIF";
  if (startsWith("\x89PNG\r\n\x1a\n")) return "PNG";
  if (startsWith("\xff\xd8\xff")) return "JPEG";
  return nullptr;
}

struct ImageInfoFree {
  void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
struct ImageFree {
  void operator()(::Image* image) const { DestroyImageList(image); }
};

class Exception {
 public:
  Exception() { GetExceptionInfo(&info_); }
  ~Exception() { DestroyExceptionInfo(&info_); }
  Exception(const Exception&) = delete;
  Exception& operator=(const Exception&) = delete;
  ExceptionInfo* get() { return &info_; }
  [[nodiscard]] bool failed() const { return info_.severity >= ErrorException; }
  // The library's description mostly names our stand-in file name: only its reason is told.
  [[nodiscard]] std::string text() const {
    if (info_.severity == ResourceLimitError) return TOO_LARGE;
    return info_.reason != nullptr ? info_.reason : "the picture cannot be decoded";
  }

 private:
  ExceptionInfo info_{};
};

}  // namespace

bool decodePictureBytes(std::string_view bytes, Image& image, std::string& why) {
  const char* format = formatOf(bytes);
  if (format == nullptr) {
    why = "not a picture that quire can read";
    return false;
  }
  initialiseLibrary();
  const std::unique_ptr<ImageInfo, ImageInfoFree> info(CloneImageInfo(nullptr));
  // The prefix makes the coder the one chosen here, whatever the bytes might suggest later.
  const std::string name = std::string(format) + ":picture";
  std::strncpy(info->filename, name.c_str(), MaxTextExtent - 1);
  Exception exception;
  const std::unique_ptr<::Image, ImageFree> decoded(
      BlobToImage(info.get(), bytes.data(), bytes.size(), exception.get()));
  // A truncated file may come with the rows it had and a warning: shown as far as it goes.
  if (!decoded || exception.failed()) {
    why = exception.text();
    return false;
  }
  const auto width = static_cast<std::int64_t>(decoded->columns);
  const auto height = static_cast<std::int64_t>(decoded->rows);
  if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE ||
      width * height > MAX_PIXELS) {
    why = TOO_LARGE;
    return false;
  }
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgba.assign(static_cast<std::size_t>(width * height * 4), 0);
  if (DispatchImage(decoded.get(), 0, 0, decoded->columns, decoded->rows, "RGBA", CharPixel,
                    image.rgba.data(), exception.get()) != MagickPass) {
    why = exception.text();
    image = {};
    return false;
  }
  return true;
}

bool decodePicture(const std::string& path, Image& image, std::string& why) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) {
    why = error.message();
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    why = "not a regular file";
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > MAX_FILE_BYTES) {
    why = error ? error.message() : "the file is too large";
    return false;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::ifstream in(path, std::ios::binary);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    why = "cannot be read";
    return false;
  }
  return decodePictureBytes(bytes, image, why);
}

}  // namespace quire::picture
