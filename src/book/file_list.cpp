/*
 * Surveys a folder for readFolder's caller and turns a list of paths into a menu for
 * makeListBook's caller. readFolder makes one pass over the directory, picking out a book name and
 * keeping a sorted, bounded list while counting past the bound. makeListBook overwrites the
 * BookConfig it is given, settling duplicates and folders first, since both the titles and the
 * header depend on whether one folder holds all the files. Neither function opens a listed file.
 */
#include "book/file_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>

#include "base/visible_text.h"
#include "terminal/key_codes.h"
#include "text/utf8.h"

namespace quire::book {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view BOOK_NAME = "BOOK.CFG";
constexpr std::string_view CUT_MARK = "...";

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool namesBook(std::string_view name) {
  // The sizes are compared first, so std::equal cannot run past BOOK_NAME. Only the name is
  // folded, as the constant is already in capitals: "Book.cfg" matches, "book.cfg.bak" does not.
  return name.size() == BOOK_NAME.size() &&
         std::equal(name.begin(), name.end(), BOOK_NAME.begin(), [](char a, char b) {
           return terminal::upperCased(static_cast<std::uint8_t>(a)) ==
                  static_cast<std::uint8_t>(b);
         });
}

// A name from outside as screen cells: every code a terminal could act on written out, the rest
// of its UTF-8 as the glyphs the screen has.
std::string cellsOf(std::string_view name) {
  const std::string visible = base::visibleText(name);
  // Sized for the input, then trimmed to the length decoded, so size() counts cells and not UTF-8
  // bytes.
  std::string cells(visible.size(), '\0');
  text::Utf8Decoder decoder;
  const std::size_t length = text::decodeUtf8Line(
      decoder, std::span(reinterpret_cast<const std::uint8_t*>(visible.data()), visible.size()),
      std::span(reinterpret_cast<std::uint8_t*>(cells.data()), cells.size()));
  cells.resize(length);
  return cells;
}

// Where a named file lies, to tell files of one folder from those of several.
fs::path folderOf(const fs::path& file) {
  std::error_code failed;
  fs::path whole = fs::absolute(file, failed).lexically_normal();
  // "/a/b/" keeps its last slash when normalized and has no file name; dropping the slash first
  // gives "/a", where "/a/b" would come out otherwise.
  if (!whole.has_filename()) whole = whole.parent_path();
  return whole.parent_path();
}

std::string filesWord(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

}  // namespace

FolderContents readFolder(const std::string& folder) {
  FolderContents contents;
  const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
  if (!dir) {
    contents.error = std::error_code(errno, std::generic_category());
    return contents;
  }
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared on each pass because the fstatat below may have set it.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    // The first match stands until the exact "book.cfg" turns up, so the order of the listing does
    // not matter to it.
    if (namesBook(name) && (contents.book.empty() || name == "book.cfg")) contents.book = name;
    if (name.starts_with('.')) continue;
    // The kind the listing gives costs nothing; only a file system that gives none is asked.
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      // Links are not followed, so one is left out here just as DT_LNK is above; a name whose stat
      // fails is left out too.
      regular = ::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode);
    }
    if (!regular) continue;
    ++contents.fileCount;
    // Only the first names are kept, whatever the folder holds.
    std::vector<std::string>& files = contents.files;
    // With a limit of 3 and a, c, d kept, "e" is skipped, while "b" goes in before c and d is then
    // dropped.
    if (files.size() == MAX_LISTED_FILES && name >= files.back()) continue;
    files.emplace(std::lower_bound(files.begin(), files.end(), name), name);
    if (files.size() > MAX_LISTED_FILES) files.pop_back();
  }
  // Names gathered before a failed read stay in contents beside the error.
  if (errno != 0) contents.error = std::error_code(errno, std::generic_category());
  return contents;
}

std::size_t makeListBook(std::span<const std::string> paths, BookConfig& book) {
  std::vector<std::string> files;
  std::set<fs::path> seen;
  std::set<fs::path> folders;
  std::size_t leftOut = 0;
  for (const std::string& path : paths) {
    std::error_code failed;
    // "a.txt" and "./a.txt" count as one file. This comes before the limit, so a repeated path is
    // never counted as left out.
    if (!seen.insert(fs::absolute(path, failed).lexically_normal()).second) continue;
    if (files.size() == MAX_LISTED_FILES) {
      ++leftOut;
      continue;
    }
    files.push_back(path);
    folders.insert(folderOf(path));
  }

  for (ChapterEntry& entry : book.chapters) {
    entry.title.clear();
    entry.fileName.clear();
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path file(files[i]);
    const std::string last = file.filename().string();
    // a/x.txt and b/x.txt would both read "x.txt", so files of several folders show their paths as
    // given.
    book.chapters[i].title = cellsOf(folders.size() == 1 && !last.empty() ? last : files[i]);
  }
  // Two files take indexes 0 and 1 and QUIT index 2, making chapterCount 3; chapters are numbered
  // from 1.
  book.chapters[files.size()].title = "QUIT";
  book.chapterCount = static_cast<std::uint8_t>(files.size() + 1);
  book.titleWidth = 1;
  for (int n = 1; n <= book.chapterCount; ++n) {
    book.titleWidth = std::max<std::uint8_t>(
        book.titleWidth, static_cast<std::uint8_t>(book.chapter(n).title.size()));
  }

  std::string header = filesWord(files.size()) + " in ";
  if (folders.size() == 1) {
    // A long folder shows its end, the part that tells it from others.
    const std::string where = cellsOf(folders.begin()->string());
    const std::size_t room = book.headerLines[0].MAX_LENGTH - header.size();
    // With 20 cells of room, a folder of 30 shows the mark and its last 17.
    header += where.size() <= room
                  ? where
                  : std::string(CUT_MARK) + where.substr(where.size() - (room - CUT_MARK.size()));
  } else {
    // An empty list of paths also comes here and reads "0 files in 0 folders".
    header += std::to_string(folders.size()) + " folders";
  }
  book.headerLines = {};
  book.headerLines[0] = header;
  // Moved only now, as the titles, the count and the header all read files.
  book.listedFiles = std::move(files);
  book.listCut = false;
  book.resumeEnabled = book.resumePending = false;
  book.lastChapter = 1;
  book.resumeLine = 0;
  book.folder.clear();
  return leftOut;
}

}  // namespace quire::book
