// Reading the book's configuration file and writing it back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/dos_names.h"
#include "shell/program.h"

namespace quire::shell {

namespace {

// A signed decimal number; whatever is not one reads as 0.
std::int64_t parseNumber(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error == std::errc::result_out_of_range) return token.front() == '-' ? INT64_MIN : INT64_MAX;
  if (error != std::errc{} || end != token.data() + token.size()) return 0;
  return value;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Writes the whole buffer or fails.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A file descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

void Program::readTextLine(std::size_t maxLength) {
  window.workLine.setLength(
      window.chapterFile.readLine(window.workLine.storage().first(maxLength)));
}

std::int64_t Program::readNumberLine() {
  // Blanks, tabs and whole empty lines in front of the number are passed over.
  while (!window.chapterFile.eof()) {
    readTextLine(255);
    const std::string_view line = window.workLine.view();
    std::size_t start = 0;
    while (start < line.size() && static_cast<unsigned char>(line[start]) <= 32) ++start;
    if (start == line.size()) continue;
    std::size_t end = start;
    while (end < line.size() && static_cast<unsigned char>(line[end]) > 32) ++end;
    return parseNumber(line.substr(start, end - start));
  }
  return 0;
}

void Program::loadConfig(std::string_view fileName) {
  viewer.currentChapter = 1;
  const toolkit::BoundedString<255> name(fileName);
  book.configFileName = platform::resolveDosName(name.view());
  if (!window.chapterFile.open(book.configFileName)) {
    (void)window.chapterFile.ioResult();
    toolkit.messages.set(1, "Cannot find a configuration file.");
    toolkit.messages.set(2, "Press any key to return to DOS...");
    toolkit.boxes.alertBox(-1, -1);
    shutdown();
  }
  readConfig();
  book.configLoaded = true;
}

void Program::readConfig() {
  for (ChapterEntry& entry : book.chapters) {
    entry.title.clear();
    entry.fileName.clear();
  }
  readTextLine(255);
  book.noticeOnExit = window.workLine == "Y";
  readTextLine(book.bookTitle.MAX_LENGTH);
  book.bookTitle = window.workLine;
  toolkit::ColourScheme& c = toolkit.colours;
  for (std::int16_t* colour : {&c.textFg, &c.textBg, &c.boxFg, &c.boxBg, &c.highlightFg,
                               &c.highlightBg, &c.frameColour, &c.shadowColour}) {
    *colour = static_cast<std::int16_t>(readNumberLine());
  }
  for (auto& header : book.headerLines) {
    readTextLine(header.MAX_LENGTH);
    header = window.workLine;
  }
  readTextLine(255);
  toolkit.sound.soundOn = !(window.workLine == "no sound");

  // A list that does not end within the table, or a file that ends first, still leaves an entry
  // that ends the list as the last one in use.
  book.chapterCount = 0;
  book.titleWidth = 1;
  bool ended = false;
  while (book.chapterCount < MAX_CHAPTERS && !window.chapterFile.eof()) {
    ChapterEntry& entry = book.chapter(++book.chapterCount);
    readTextLine(entry.title.MAX_LENGTH);
    entry.title = window.workLine;
    readTextLine(entry.fileName.MAX_LENGTH);
    entry.fileName = window.workLine;
    book.titleWidth =
        std::max<std::uint8_t>(book.titleWidth, static_cast<std::uint8_t>(entry.title.size()));
    if (entry.endsList()) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    if (book.chapterCount < MAX_CHAPTERS) ++book.chapterCount;
    ChapterEntry& last = book.chapter(book.chapterCount);
    last.title = "QUIT";
    last.fileName.clear();
    book.titleWidth = std::max<std::uint8_t>(book.titleWidth, 4);
  }

  readTextLine(255);
  book.resumeEnabled = book.resumePending = window.workLine == "TRUE";
  book.lastChapter = static_cast<std::uint8_t>(readNumberLine() & 0xFF);
  window.currentLine = static_cast<std::int32_t>(readNumberLine());
  window.chapterFile.close();
  (void)window.chapterFile.ioResult();
}

std::string Program::configText() const {
  std::string text;
  const auto line = [&text](std::string_view s) {
    text.append(s);
    text.append("\r\n");
  };
  line(book.noticeOnExit ? "Y" : "N");
  line(book.bookTitle.view());
  const toolkit::ColourScheme& c = toolkit.colours;
  for (const std::int16_t colour : {c.textFg, c.textBg, c.boxFg, c.boxBg, c.highlightFg,
                                    c.highlightBg, c.frameColour, c.shadowColour}) {
    line(std::to_string(colour));
  }
  for (const auto& header : book.headerLines) line(trimBlanks(header.view()));
  line(toolkit.sound.soundOn ? "sound on" : "no sound");
  for (int n = 1; n <= MAX_CHAPTERS; ++n) {
    const ChapterEntry& entry = book.chapter(n);
    line(entry.title.view());
    line(entry.fileName.view());
    if (entry.endsList()) break;
  }
  line(book.resumeEnabled ? "TRUE" : "FALSE");
  line(std::to_string(book.lastChapter));
  line(std::to_string(window.currentLine));
  return text;
}

void Program::saveConfig() {
  if (!book.resumeEnabled) return;
  // The book must still be there and writable; otherwise it is left alone, silently.
  {
    Fd probe(::open(book.configFileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY));
    if (probe.get() < 0 || !probe.close()) return;
  }
  // Through a symbolic link, the file it names is the book.
  char* real = ::realpath(book.configFileName.c_str(), nullptr);
  if (real == nullptr) return;
  const std::string target(real);
  std::free(real);  // NOLINT: realpath's buffer
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;

  // The new book goes beside the old one and replaces it only once it is whole on disk.
  std::string temporary = target + ".XXXXXX";
  Fd out(::mkstemp(temporary.data()));
  if (out.get() < 0) return;
  (void)::fchown(out.get(), st.st_uid, st.st_gid);  // best effort: only root may give files away
  const bool written = ::fchmod(out.get(), st.st_mode & 07777) == 0 &&
                       writeAll(out.get(), configText()) && ::fsync(out.get()) == 0 &&
                       out.close() && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!written) ::unlink(temporary.c_str());
}

}  // namespace quire::shell
