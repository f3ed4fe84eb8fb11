// quire-check over generated books: chapters that are files, programs, links (to each other, to
// themselves, to nothing, to places outside), FIFOs, devices and folders, under any names. The
// check always comes to its end, with every failure a line of its own, no finding at line 0, and no
// line it prints, in either form, carries a control code raw.
//
// Input: a flags byte (bit 0: the book lies in a folder of its own, beside its chapters; bits 1-3:
// 0 to 7 entries), then each entry: a kind byte, a name and what the kind needs; then lines put in
// the book's chapter list as they are, one a line. The kind byte: bits 0-2 what it is (a file, an
// executable file, a link to another entry, a FIFO, a folder, a link outside, a file inside a
// folder), bits 3-5 its extension, bit 6 the book names it in small letters, bit 7 the book does
// not name it. A name is a length byte (its low nibble: 0 to 15 bytes) and its bytes; a file's
// contents are a length byte (0 to 63) and the bytes; a link's target a byte, which picks the
// entry (its low bits) or the place outside.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "support/raw_control.h"
#include "support/scenario.h"
#include "tools/book_check.h"

namespace {

using quire::fuzz::check;
namespace fs = std::filesystem;
namespace qt = quire::testing;

constexpr std::array<std::string_view, 8> EXTENSIONS = {".TXT", ".PCX", ".EXE", ".COM",
                                                        ".BAT", ".txt", "",     ".CFG"};
// Outside the book: devices, folders, nothing, the book itself and through it.
constexpr std::array<std::string_view, 8> OUTSIDE = {
    "/dev/null", "/dev/zero", "/", "..", "/nonexistent/x", "book.cfg", "book.cfg/x", "/dev/tty"};

// The input read from the front; past its end, zeros.
class Input {
 public:
  explicit Input(std::string_view bytes) : rest_(bytes) {}
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::string_view bytes(std::size_t n) {
    const std::string_view taken = rest_.substr(0, n);
    rest_.remove_prefix(taken.size());
    return taken;
  }
  [[nodiscard]] std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

struct Entry {
  std::uint8_t kind = 0;
  std::string name;   // on disk
  std::string named;  // in the book; empty when it does not name it
  std::string contents;
  std::uint8_t target = 0;
};

std::string capitalsOff(std::string name) {
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return name;
}

void make(const fs::path& folder, const Entry& e, const std::vector<Entry>& all) {
  const std::string path = (folder / e.name).string();
  std::error_code ignored;  // a name the folder cannot hold ("..", a duplicate) is just not there
  switch (e.kind & 7) {
    case 2:
      fs::create_symlink(all[e.target % all.size()].name, path, ignored);
      break;
    case 3:
      (void)::mkfifo(path.c_str(), 0644);
      break;
    case 4:
      fs::create_directory(path, ignored);
      break;
    case 5:
      fs::create_symlink(OUTSIDE[e.target % OUTSIDE.size()], path, ignored);
      break;
    case 6:
      // A folder holding a file of the same name, which the book names through the folder.
      if (fs::create_directory(path, ignored)) {
        const int fd = ::open((path + "/" + e.name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
          (void)::write(fd, e.contents.data(), e.contents.size());
          ::close(fd);
        }
      }
      break;
    default: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                            (e.kind & 7) == 1 ? 0755 : 0644);
      if (fd >= 0) {
        (void)::write(fd, e.contents.data(), e.contents.size());
        ::close(fd);
      }
    }
  }
}

std::string bookText(const std::vector<Entry>& entries, std::string_view extra) {
  std::string text;
  const auto line = [&](std::string_view l) {
    text += l;
    text += "\r\n";
  };
  for (const std::string_view l : {"N", "Fuzzed", "15", "1", "15", "2", "0", "7", "14", "0", "One",
                                   "Two", "Three", "no sound"}) {
    line(l);
  }
  for (const Entry& e : entries) {
    if (e.named.empty()) continue;
    line("Chapter");
    line(e.named);
  }
  while (!extra.empty()) {
    const std::size_t end = extra.find('\n');
    line(extra.substr(0, end));
    extra = end == std::string_view::npos ? std::string_view() : extra.substr(end + 1);
  }
  for (const std::string_view l : {"QUIT", "", "TRUE", "1", "0"}) line(l);
  return text;
}

void checkVisible(const std::string& line) {
  check(!qt::rawControlAt(line).has_value(), "a control code printed raw");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::uint8_t flags = in.byte();
  std::vector<Entry> entries((flags >> 1) & 7);
  for (Entry& e : entries) {
    e.kind = in.byte();
    std::string stem(in.bytes(in.byte() & 15));
    for (char& c : stem) c = c == '/' || c == '\0' ? '_' : c;
    e.name = stem + std::string(EXTENSIONS[(e.kind >> 3) & 7]);
    if ((e.kind & 7) == 0 || (e.kind & 7) == 1 || (e.kind & 7) == 6) {
      e.contents = in.bytes(in.byte() & 63);
    } else if ((e.kind & 7) == 2 || (e.kind & 7) == 5) {
      e.target = in.byte();
    }
    if ((e.kind & 0x80) == 0) {
      e.named = (e.kind & 7) == 6 ? e.name + "\\" + e.name : e.name;
      if ((e.kind & 0x40) != 0) e.named = capitalsOff(e.named);
    }
  }
  if (entries.empty()) entries.push_back({0, "CH.TXT", "CH.TXT", "text\r\n", 0});

  const qt::TempDir dir;
  const bool inFolder = (flags & 1) != 0;
  const fs::path folder = inFolder ? dir.path() / "book" : dir.path();
  if (inFolder) fs::create_directory(folder);
  const std::string bookName = inFolder ? "book/book.cfg" : "book.cfg";
  dir.write(bookName, bookText(entries, in.rest()));
  for (const Entry& e : entries) make(folder, e, entries);
  fs::create_directory(dir.path() / "binfmt");  // no emulator registered

  const qt::WorkingFolder working(dir.path());
  // Programs and the emulator are looked for along a PATH of the book's folder.
  quire::tools::BookCheck bookCheck(bookName, folder.string());
  bookCheck.binfmtRegistry = "binfmt";
  // An exception out of here ends the run: libFuzzer keeps the input.
  if (!bookCheck.run()) checkVisible(bookCheck.error());
  for (const quire::tools::Finding& f : bookCheck.findings()) {
    check(f.line >= 1, "a finding at line 0");
    checkVisible(quire::tools::gccLine(f));
    checkVisible(quire::tools::jsonLine(f));
  }
  for (const std::string& line : bookCheck.summaryLines()) checkVisible(line);
  return 0;
}
