// GraphicsMagick reads every PCX form DOS programs wrote (1-bit, 2-bit CGA, 4-bit planar EGA,
// 8-bit with its palette, 24-bit) and the other common formats; only formats told by their first
// bytes are handed to it, so none of its script or vector readers ever runs.
#include <magick/api.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "base/shared_library.h"
#include "picture/picture.h"

namespace quire::picture {

namespace {

// GraphicsMagick's entry points, bound when the first picture is decoded: the library and the
// twenty-odd it needs are never mapped by a reader who shows no picture.
struct Magick {
  base::SharedLibrary library{"libGraphicsMagick-Q16.so.3"};
  decltype(::InitializeMagick)* InitializeMagick = nullptr;
  decltype(::SetMagickResourceLimit)* SetMagickResourceLimit = nullptr;
  decltype(::CloneImageInfo)* CloneImageInfo = nullptr;
  decltype(::DestroyImageInfo)* DestroyImageInfo = nullptr;
  decltype(::DestroyImageList)* DestroyImageList = nullptr;
  decltype(::GetExceptionInfo)* GetExceptionInfo = nullptr;
  decltype(::DestroyExceptionInfo)* DestroyExceptionInfo = nullptr;
  decltype(::CloneString)* CloneString = nullptr;
  decltype(::PingBlob)* PingBlob = nullptr;
  decltype(::BlobToImage)* BlobToImage = nullptr;
  decltype(::DispatchImage)* DispatchImage = nullptr;

  [[nodiscard]] bool bound() {
    return library.bind({
        {"InitializeMagick", InitializeMagick},
        {"SetMagickResourceLimit", SetMagickResourceLimit},
        {"CloneImageInfo", CloneImageInfo},
        {"DestroyImageInfo", DestroyImageInfo},
        {"DestroyImageList", DestroyImageList},
        {"GetExceptionInfo", GetExceptionInfo},
        {"DestroyExceptionInfo", DestroyExceptionInfo},
        {"CloneString", CloneString},
        {"PingBlob", PingBlob},
        {"BlobToImage", BlobToImage},
        {"DispatchImage", DispatchImage},
    });
  }
};

// GraphicsMagick keeps process-wide state: loaded and set up once, with our limits, and left for
// the process's end. Null when the library cannot be loaded.
const Magick* magick() {
  static const std::unique_ptr<const Magick> loaded = []() -> std::unique_ptr<const Magick> {
    auto gm = std::make_unique<Magick>();
    if (!gm->bound()) return nullptr;
    gm->InitializeMagick(nullptr);
    gm->SetMagickResourceLimit(WidthResource, MAX_SIDE);
    gm->SetMagickResourceLimit(HeightResource, MAX_SIDE);
    gm->SetMagickResourceLimit(PixelsResource, MAX_PIXELS);
    // The pixel cache in memory only, never in a mapped or temporary file: a picture too large
    // for memory is refused, not swapped to disk. libjpeg is held to the same memory.
    gm->SetMagickResourceLimit(MemoryResource, MAGICK_MEMORY_BYTES);
    gm->SetMagickResourceLimit(MapResource, 0);
    gm->SetMagickResourceLimit(DiskResource, 0);
    return gm;
  }();
  return loaded.get();
}

// The limits above, met by readers that report them as a failure of their own rather than as
// a resource limit: the PNG reader's pixel count, and libjpeg's memory for a progressive JPEG.
constexpr std::array<std::string_view, 3> SIZE_REFUSALS = {
    "Number of pixels exceeds resource limit", "Backing store not supported",
    "Insufficient memory"};

bool fits(std::uint64_t width, std::uint64_t height) {
  return width >= 1 && height >= 1 && width <= MAX_SIDE && height <= MAX_SIDE &&
         width * height <= MAX_PIXELS;
}

// The least of libjpeg's reductions that brings a picture of that size within the bounds; 0 when
// even an eighth is too large.
int jpegReduction(std::uint64_t width, std::uint64_t height) {
  for (const int reduction : {1, 2, 4, 8}) {
    if (fits((width + reduction - 1) / reduction, (height + reduction - 1) / reduction)) {
      return reduction;
    }
  }
  return 0;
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
  const Magick* gm;
  void operator()(ImageInfo* info) const { gm->DestroyImageInfo(info); }
};
struct ImageFree {
  const Magick* gm;
  void operator()(::Image* image) const { gm->DestroyImageList(image); }
};

class Exception {
 public:
  explicit Exception(const Magick& gm) : gm_(gm) { gm_.GetExceptionInfo(&info_); }
  ~Exception() { gm_.DestroyExceptionInfo(&info_); }
  Exception(const Exception&) = delete;
  Exception& operator=(const Exception&) = delete;
  ExceptionInfo* get() { return &info_; }
  [[nodiscard]] bool failed() const { return info_.severity >= ErrorException; }
  // The library's description mostly names our stand-in file name: only its reason is told.
  [[nodiscard]] std::string text() const {
    const std::string_view reason = info_.reason != nullptr ? info_.reason : "";
    if (info_.severity == ResourceLimitError ||
        std::find(SIZE_REFUSALS.begin(), SIZE_REFUSALS.end(), reason) != SIZE_REFUSALS.end()) {
      return std::string(TOO_LARGE);
    }
    return reason.empty() ? "the picture cannot be decoded" : std::string(reason);
  }

 private:
  const Magick& gm_;
  ExceptionInfo info_{};
};

// Asks libjpeg to decode at a half, a quarter or an eighth of the size where the whole would not
// fit; false, saying why, when even an eighth would not. The header is read as for an eighth,
// which is within the bounds wherever any reduction is, and tells the whole size beside.
bool reduceJpeg(const Magick& gm, std::string_view bytes, ImageInfo& info, std::string& why) {
  gm.CloneString(&info.size, "1x1");
  Exception exception(gm);
  const std::unique_ptr<::Image, ImageFree> header(
      gm.PingBlob(&info, bytes.data(), bytes.size(), exception.get()), ImageFree{&gm});
  if (!header || exception.failed()) {
    why = exception.text();
    return false;
  }
  const int reduction = jpegReduction(header->magick_columns, header->magick_rows);
  if (reduction == 0) {
    why = TOO_LARGE;
    return false;
  }
  // A size asked for beyond the picture's own would make libjpeg double it: none for the whole.
  std::string size;
  if (reduction > 1) {
    size = std::to_string(header->magick_columns / reduction) + "x" +
           std::to_string(header->magick_rows / reduction);
  }
  gm.CloneString(&info.size, size.empty() ? nullptr : size.c_str());
  return true;
}

}  // namespace

bool decodePictureBytes(std::string_view bytes, Image& image, std::string& why) {
  const char* format = formatOf(bytes);
  if (format == nullptr) {
    why = "not a picture that quire can read";
    return false;
  }
  const Magick* gm = magick();
  if (gm == nullptr) {
    why = NO_DECODER;
    return false;
  }
  const std::unique_ptr<ImageInfo, ImageInfoFree> info(gm->CloneImageInfo(nullptr),
                                                       ImageInfoFree{gm});
  // The prefix makes the coder the one chosen here, whatever the bytes might suggest later.
  const std::string name = std::string(format) + ":picture";
  std::strncpy(info->filename, name.c_str(), MaxTextExtent - 1);
  // The first frame alone of an animation: each further one would take as much again.
  info->subimage = 0;
  info->subrange = 1;
  if (std::string_view(format) == "JPEG" && !reduceJpeg(*gm, bytes, *info, why)) return false;
  Exception exception(*gm);
  const std::unique_ptr<::Image, ImageFree> decoded(
      gm->BlobToImage(info.get(), bytes.data(), bytes.size(), exception.get()), ImageFree{gm});
  // A truncated file may come with the rows it had and a warning: shown as far as it goes.
  if (!decoded || exception.failed()) {
    why = exception.text();
    return false;
  }
  if (!fits(decoded->columns, decoded->rows)) {
    why = TOO_LARGE;
    return false;
  }
  image.width = static_cast<int>(decoded->columns);
  image.height = static_cast<int>(decoded->rows);
  image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
  if (gm->DispatchImage(decoded.get(), 0, 0, decoded->columns, decoded->rows, "RGBA", CharPixel,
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
    why = error ? error.message() : std::string(TOO_LARGE);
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
