#include "shell/program.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "base/file_check.h"
#include "base/file_replacer.h"
#include "base/pipe_spool.h"
#include "book/file_list.h"
#include "book/places.h"
#include "programs/dos_names.h"
#include "toolkit/program_end.h"
#include "viewer/compressed_input.h"

namespace quire::shell {

Program::Program(Platform platform)
    : toolkit({platform.terminal, platform.clock, platform.tone, platform.utf8}),
      window(toolkit, book.resumePending),
      launcher(toolkit, platform.runner, book),
      viewer(toolkit, window, launcher, book, platform.printer),
      menu(toolkit, book, viewer),
      terminal_(platform.terminal),
      bookFile_(&toolkit.console) {}

int Program::run(std::span<const std::string> arguments, const StartOptions& options) {
  options_ = options;
  failure_.clear();
  notice_.clear();
  spool_ = nullptr;
  inputDecompressor_.reset();
  viewer.decompressionLibrary = options.decompressionLibrary;
  try {
    start(arguments);
    return 0;
  } catch (const toolkit::ProgramEnd& end) {
    breakSignal_ = end.signal;
    return end.exitCode;
  }
}

void Program::fail(std::string text) {
  if (failure_.empty()) failure_ = std::move(text);
}

void Program::start(std::span<const std::string> arguments) {
  toolkit.initToolkit();

  book.bookTitle = PRODUCT_NOTICE;
  book.resumePending = false;
  book.lastChapter = 1;
  for (book::ChapterEntry& entry : book.chapters) {
    entry.title.clear();
    entry.fileName.clear();
  }
  book.configLoaded = false;
  book.folder.clear();
  book.listedFiles.clear();
  toolkit.input.currentKey = toolkit::KEY_NONE;

  if (options_.input >= 0) showInput();
  typedName_ = arguments.empty() ? std::string() : arguments[0];
  std::error_code notFolder;
  if (arguments.size() > 1) {
    if (const std::size_t leftOut = listFiles(arguments); leftOut > 0) {
      notice_ = std::to_string(book::MAX_LISTED_FILES + leftOut) +
                " files named; the book lists the first " + std::to_string(book::MAX_LISTED_FILES);
    }
  } else if (arguments.size() == 1 && std::filesystem::is_directory(arguments[0], notFolder)) {
    openFolder(arguments[0]);
  }
  // loadConfig does not return when the book cannot be opened: shutdown tells that by this.
  bookWanted_ = true;
  if (book.configLoaded) {
    // A book already: a folder's, or one of files.
  } else if (arguments.empty()) {
    loadConfig("book.cfg");
  } else {
    base::BoundedString<255> typed(arguments[0]);
    for (std::uint8_t& c : typed.mutableBytes()) c = toolkit::upperCased(c);
    if (typed.view().find(".CFG") != std::string_view::npos) loadConfig(typed.view());
  }
  bookWanted_ = false;
  toolkit.boxes.menuSelection = book.lastChapter;

  if (book.configLoaded) {
    toolkit.sound.risingSweep();
    while (toolkit.input.currentKey != toolkit::KEY_ESC) {
      if (menu.mainMenu() == menu::MenuResult::Quit) shutdown();
    }
    throw toolkit::ProgramEnd{0};
  }

  if (arguments.empty()) shutdown();
  showSingleFile(arguments[0], arguments[0]);
}

void Program::loadConfig(std::string_view fileName) {
  viewer.currentChapter = 1;
  bookError_ = bookFile_.read(fileName, book);
  if (bookError_.failed()) {
    toolkit.messages.set(1, "Cannot find a configuration file.");
    toolkit.messages.set(2, "Press any key to return to DOS...");
    toolkit.boxes.alertBox(-1, -1);
    shutdown();
  }
  book.folder = base::folderOf(bookFile_.path());
  if (book.resumeEnabled && bookFile_.readOnly()) {
    if (const auto place = book::Places(std::string(options_.placesFile)).find(bookKey())) {
      book.lastChapter = place->chapter;
      book.resumeLine = place->line;
    }
  }
  toolkit.colours = book.colours;
  toolkit.sound.soundOn = book.soundOn;
  window.setCurrentLine(book.resumeLine);
  book.configLoaded = true;
}

std::size_t Program::listFiles(std::span<const std::string> paths) {
  const std::size_t leftOut = book::makeListBook(paths, book);
  viewer.currentChapter = 1;
  // As for one file: the reader's own colours, no sound, nothing to keep.
  toolkit.sound.soundOn = false;
  window.setCurrentLine(0);
  book.configLoaded = true;
  return leftOut;
}

void Program::openFolder(const std::string& folder) {
  const book::FolderContents contents = book::readFolder(folder);
  if (contents.error) {
    fail("cannot read " + folder + ": " + contents.error.message());
    shutdown();
  }
  if (!contents.book.empty()) {
    // Read from its own folder, the book finds its chapters, programs and batch files as its
    // author had them.
    std::error_code failed;
    std::filesystem::current_path(folder, failed);
    if (failed) {
      fail("cannot open " + folder + ": " + failed.message());
      shutdown();
    }
    typedName_ = (std::filesystem::path(folder) / contents.book).string();
    bookWanted_ = true;
    loadConfig(contents.book);
    bookWanted_ = false;
    return;
  }
  if (contents.files.empty()) {
    fail(folder + " holds no book.cfg and no file to read");
    shutdown();
  }
  std::vector<std::string> paths;
  paths.reserve(contents.files.size());
  for (const std::string& name : contents.files) {
    paths.push_back((std::filesystem::path(folder) / name).string());
  }
  (void)listFiles(paths);
  if (contents.fileCount > contents.files.size()) {
    notice_ = folder + " holds " + std::to_string(contents.fileCount) +
              " files; the book lists the first " + std::to_string(book::MAX_LISTED_FILES) +
              " by name";
  }
}

void Program::saveConfig() {
  book.colours = toolkit.colours;
  book.soundOn = toolkit.sound.soundOn;
  // The book keeps a 32-bit line: a place further on is kept as the furthest it can hold.
  book.resumeLine =
      static_cast<std::int32_t>(std::min<text::LineNumber>(window.currentLine(), INT32_MAX));
  if (book.resumeEnabled && bookFile_.readOnly()) {
    std::string why;
    if (!book::Places(std::string(options_.placesFile))
             .keep(bookKey(), {book.lastChapter, book.resumeLine}, why) &&
        !why.empty()) {
      fail(why);
    }
    return;
  }
  // Writing another file in its place would be writing where someone else chose: said, not done.
  const book::BookFile::WriteBack written = bookFile_.write(book);
  if (written == book::BookFile::WriteBack::Replaced) {
    fail(bookFile_.path() + " was replaced while the book was open; the place was not saved");
  }
  if (const std::vector<std::string>& lost = bookFile_.attributesLost(); !lost.empty()) {
    fail(bookFile_.path() + " was written back without " + base::attributeList(lost));
  }
  // A break held back while the book was written (which then stopped) ends as a break does.
  if (const int signal = terminal_.breakSignal(); signal != 0) {
    throw toolkit::ProgramEnd{128 + signal, signal};
  }
  // A full disk, say: the book is as it was, and the reader is told the place is not in it.
  if (written == book::BookFile::WriteBack::Failed) {
    fail("the place was not saved: " + bookFile_.writeError());
  }
}

std::string Program::bookKey() const {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::canonical(bookFile_.path(), ec);
  if (ec) path = std::filesystem::absolute(bookFile_.path(), ec);
  return ec ? std::string() : path.string();
}

void Program::showSingleFile(std::string_view fileName, std::string_view shownAs) {
  viewer.currentChapter = 1;
  toolkit.sound.soundOn = false;
  if (options_.topLine > 0) {
    // The resume path places the page by its bottom row.
    book.resumePending = true;
    viewer.seekToTopLine = true;
    constexpr text::LineNumber LAST = std::numeric_limits<text::LineNumber>::max();
    window.setCurrentLine(options_.topLine > LAST - (viewer::PAGE_ROWS - 1)
                              ? LAST
                              : options_.topLine + (viewer::PAGE_ROWS - 1));
  }
  viewer.fileShownAs = shownAs;
  // Opened exactly as typed, at most 255 characters.
  const base::BoundedString<255> name(fileName);
  switch (viewer.openChapter(name.view())) {
    case viewer::Opened::NotListed:
      fail("an empty name names no file");
      break;
    case viewer::Opened::Unreadable:
      fail("cannot read " + std::string(shownAs) + ": " + viewer.openWhy());
      break;
    case viewer::Opened::NotStarted:
      fail("cannot start " + std::string(shownAs) + ": " + launcher.startFailure());
      break;
    case viewer::Opened::Viewed:
      // A compressed file that broke off was shown as far as it came.
      if (!viewer.brokenOff().empty()) {
        fail("cannot read " + std::string(shownAs) + ": " + viewer.brokenOff());
      }
      break;
    case viewer::Opened::Launched:
      break;
  }
  // A pipe that failed while it was read was shown as far as it came.
  failOnInput();
  shutdown();
}

void Program::showInput() {
  window.showLoadingStatus();
  const std::string directory = base::temporaryDirectory();
  spool_ = options_.spool != nullptr ? options_.spool : &ownSpool_;
  if (const int error = spool_->create(directory, options_.input); error != 0) {
    fail("cannot keep standard input in " + directory + ": " + std::strerror(error));
    shutdown();
  }
  // The viewer opens on what has come first, once a page has come or a moment after the first
  // byte; the rest is read as the viewer reads on. Esc or Q leaves meanwhile.
  if (!viewer::waitForFirstPage(toolkit.console, *spool_, true)) shutdown();
  if (spool_->failure() == base::PipeSpool::Failure::None) decompressInput(directory);
  failOnInput();
  if (!failure_.empty()) shutdown();
  window.chapterFile().growsWith(spool_);
  showSingleFile(spool_->path(), "standard input");
}

void Program::decompressInput(const std::string& directory) {
  inputCompression_ = base::compressionOf(spool_->held(base::MAGIC_BYTES));
  if (inputCompression_ == base::Compression::None) return;
  const auto unreadable = [&](const std::string& why, const std::string& reason) {
    toolkit.sound.risingSweep();
    toolkit.boxes.showCannotReadFile("standard input", reason, false);
    fail("cannot read standard input: " + why);
    shutdown();
  };
  // What has come (a first step: at most a chunk) goes first, then the rest of the pipe.
  base::UniqueFd rest(::fcntl(options_.input, F_DUPFD_CLOEXEC, 3));
  if (!rest.valid()) unreadable(std::strerror(errno), "It could not be read again.");
  inputDecompressor_ =
      std::make_unique<base::Decompressor>(std::string(options_.decompressionLibrary));
  if (const std::string why = inputDecompressor_->start(
          std::move(rest), spool_->held(base::PipeSpool::CHUNK_BYTES), inputCompression_);
      !why.empty()) {
    unreadable(why, viewer::notStartedReason(why));
  }
  if (const int error = spool_->create(directory, inputDecompressor_->output()); error != 0) {
    fail("cannot keep standard input in " + directory + ": " + std::strerror(error));
    shutdown();
  }
  if (!viewer::waitForFirstPage(toolkit.console, *spool_, false)) shutdown();
  if (const std::string failure = inputDecompressor_->failure();
      spool_->size() == 0 && !failure.empty()) {
    unreadable(viewer::damagedLine(inputCompression_, failure),
               viewer::damagedReason(inputCompression_, failure));
  }
}

void Program::failOnInput() {
  if (spool_ == nullptr) return;
  // A compressed input that broke off was shown as far as it came.
  if (inputDecompressor_) {
    if (const std::string failure = inputDecompressor_->failure(); !failure.empty()) {
      fail("cannot read standard input: " + viewer::damagedLine(inputCompression_, failure));
    }
  }
  const std::string why = std::strerror(spool_->error());
  switch (spool_->failure()) {
    case base::PipeSpool::Failure::None:
      break;
    case base::PipeSpool::Failure::Read:
      fail("cannot read standard input: " + why);
      break;
    case base::PipeSpool::Failure::Write:
      fail("cannot keep standard input in " + base::temporaryDirectory() + ": " + why);
      break;
  }
}

void Program::failOnMissingBook() {
  const std::string why = bookError_.why();
  if (typedName_.empty() && bookError_.missing()) {
    fail("no book.cfg here; try quire FILE, or quire --demo for the demo book");
  } else {
    fail("cannot read " + (typedName_.empty() ? std::string("book.cfg") : typedName_) + ": " + why);
  }
}

void Program::shutdown() {
  if (bookWanted_ && !book.configLoaded) failOnMissingBook();
  toolkit::Console& console = toolkit.console;
  console.setBackground(0);
  console.setTextColour(book.noticeOnExit ? 12 : 7);
  console.setWindow(1, 1, 80, 25);
  console.clearWindow();
  if (book.noticeOnExit) {
    console.writeText(NOTICE_LINE_1);
    console.newLine();
    console.writeText(NOTICE_LINE_2);
    console.newLine();
    // The screen above is the terminal's own, gone once quire leaves: the shell's keeps these.
    constexpr std::array<std::string_view, 2> NOTICE = {NOTICE_LINE_1, NOTICE_LINE_2};
    terminal_.farewell(NOTICE);
  }
  console.setTextColour(7);
  toolkit.showCursor();
  if (book.noticeOnExit) {
    console.moveCursor(1, 3);
    console.writeText(" ");
    console.moveCursor(1, 3);
  }
  console.present();
  // A book whose list was cut short is not the author's as read: writing it would lose entries.
  if (book.configLoaded && !book.listCut && !book.listed()) saveConfig();
  throw toolkit::ProgramEnd{failure_.empty() ? 0 : EXIT_UNREADABLE};
}

}  // namespace quire::shell
