// The real binaries in a pseudo-terminal of 80x25, as a reader meets them: quire against `less`
// on the same files in the same run, with `wc -l` and `grep` as the floor. Each figure runs from
// the key written (or the fork, for the first page) to the last byte before the program sits
// waiting for the next key with the screen showing what the step should show.
//
//   bench_terminal_bench QUIRE DIR [RUNS]    (the files are generated once into DIR)
//
// QUIRE_BENCH_FIGURES picks some of the figures, by words of their rows joined by commas (e.g.
// "End" for both End rows and wc -l, "find,global"); all by default.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_files.h"
#include "e2e/vterm_harness.h"
#include "support/pictures.h"

namespace {

namespace fs = std::filesystem;
using namespace quire::bench;
using quire::e2e::Session;
using quire::e2e::SessionOptions;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr long SMALL_LINES = 1'000;
constexpr int PAGE_UPS = 100;
// From the chapter's start, a key at a time: the window slides on the way, as it does for a reader.
constexpr int KEY_STEPS = 100;
// The slowest step of the slowest program: a pager's search through the whole book.
constexpr auto STEP_LIMIT = 300s;

// A book of one chapter with the sound setting given: what the cues cost where no device answers.
void writeSoundBook(const fs::path& dir, const fs::path& chapter, std::string_view sound) {
  fs::create_directories(dir);
  fs::copy_file(chapter, dir / "ONLY.TXT", fs::copy_options::skip_existing);
  std::string cfg = "N\r\nSound bench\r\n15\r\n1\r\n15\r\n2\r\n0\r\n7\r\n14\r\n0\r\n";
  cfg += "Header one\r\nHeader two\r\nHeader three\r\n" + std::string(sound) + "\r\n";
  cfg += "Only chapter\r\nONLY.TXT\r\nQUIT\r\n\r\nFALSE\r\n1\r\n0\r\n";
  std::ofstream(dir / "book.cfg", std::ios::binary) << cfg;
}

std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, colon - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = colon + 1;
  }
  throw std::runtime_error(name + " is not on PATH");
}

bool shows(const Session& s, std::string_view text) {
  for (int r = 1; r <= s.rows(); ++r) {
    if (s.rowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

double msSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The time from `sent` to the screen settled on what `done` looks for: output came after
// `sent`, the program is asleep waiting for input, and all it wrote has been read.
double settle(Session& s, Clock::time_point sent, const std::function<bool(const Session&)>& done,
              std::string_view step) {
  const bool settled =
      s.waitUntil([&](const Session& t) { return t.lastOutputAt() > sent && t.quiet() && done(t); },
                  std::chrono::duration_cast<std::chrono::milliseconds>(STEP_LIMIT));
  if (!settled) {
    throw std::runtime_error("never settled after " + std::string(step) + ":\n" + s.dump());
  }
  return msSince(sent, s.lastOutputAt());
}

// Waits for the screen to settle on what `done` looks for, whenever its output came.
void await(Session& s, const std::function<bool(const Session&)>& done, std::string_view step) {
  settle(s, Clock::time_point{}, done, step);
}

// Types text the program only echoes (a search phrase), a key at a time, each seen before the
// next: quire drops keys typed ahead of its waits.
void typeAndWait(Session& s, std::string_view text, std::string_view shown) {
  const std::size_t hidden = text.size() - shown.size();  // leading keys that show otherwise
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto sent = Clock::now();
    s.typeChar(static_cast<unsigned char>(text[i]));
    const std::string_view sofar =
        i < hidden ? std::string_view{} : shown.substr(0, i + 1 - hidden);
    settle(
        s, sent, [&](const Session& t) { return shows(t, sofar); }, "typing");
  }
}

// The machine's load, printed beside the figures: other work running meanwhile shows in them.
std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  std::string five;
  in >> one >> five;
  return one + " " + five;
}

long peakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// From Enter in the menu to the chapter's first page with its key line, the click and the rising
// sweep included.
double openChapterMs(const std::string& quire, const fs::path& book) {
  Session s(SessionOptions{.argv = {quire}, .workDir = book});
  await(
      s, [](const Session& t) { return shows(t, "Only chapter"); }, "the menu");
  const auto sent = Clock::now();
  s.typeKey(VTERM_KEY_ENTER);
  const double ms = settle(
      s, sent,
      [](const Session& t) {
        return t.rowText(1).starts_with(numbered(1)) && shows(t, "Press [F1] for Help");
      },
      "the chapter");
  s.typeKey(VTERM_KEY_ESCAPE);
  await(
      s, [](const Session& t) { return shows(t, "Only chapter"); }, "the menu again");
  s.typeKey(VTERM_KEY_ESCAPE);
  await(
      s, [](const Session& t) { return shows(t, "Quit?"); }, "the quit question");
  s.typeChar('y');
  s.waitExit(5s);
  return ms;
}

// A picture shown by `quire NAME.PCX`, made once into the bench's folder.
struct Picture {
  std::string name;
  std::string file;
  std::function<bool(const std::string&)> write;
};

std::vector<Picture> pictures() {
  using quire::testing::Bomb;
  const auto bomb = [](Bomb b) {
    return [b](const std::string& path) { return quire::testing::writeBomb(b, path); };
  };
  return {
      {"640x480 PCX", "SMALL.PCX",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary)
             << quire::testing::pcxPattern(quire::testing::PcxForm::Palette8, 640, 480, 4.0 / 3);
         return true;
       }},
      {"8192x8192 GIF", "GIFBOMB.PCX", bomb(Bomb::Gif)},
      {"8192x8192 PNG", "PNGBOMB.PCX", bomb(Bomb::Png)},
      {"8192x8192 JPEG", "JPEGBOMB.PCX", bomb(Bomb::Jpeg)},
      {"8192x8192 PCX", "PCXBOMB.PCX", bomb(Bomb::Pcx)},
  };
}

struct Shown {
  double peakKb = 0;
  bool refused = false;
};

// The whole process at its peak, from its start to the picture drawn or the box that refuses it.
Shown showPicture(const std::string& quire, const fs::path& file) {
  // Eight colours, so that a drawn cell carries a colour number.
  Session s(SessionOptions{.argv = {quire, file.filename().string()},
                           .workDir = file.parent_path(),
                           .extraEnv = {{"TERM", "xterm"}}});
  await(
      s,
      [](const Session& t) {
        const quire::e2e::Cell middle = t.cell(13, 40);
        return shows(t, "CANNOT READ FILE") || middle.text != " " || middle.bg.value_or(0) != 0;
      },
      "the picture");
  const Shown shown{static_cast<double>(peakKb(s.pid())), shows(s, "too large")};
  s.typeChar('x');
  s.waitExit(5s);
  return shown;
}

// How a program is driven: its command line and the keys of its commands.
struct Reader {
  std::string name;
  std::function<std::vector<std::string>(std::vector<std::string> files)> argv;
  // The command line that opens a file with the given line on the top row.
  std::function<std::vector<std::string>(const std::string& file, long line)> atLine;
  std::function<void(Session&)> end;
  std::function<void(Session&)> home;
  std::function<void(Session&)> pageUp;
  std::function<void(Session&)> pageDown;
  std::function<void(Session&)> down;
  std::function<void(Session&)> find;         // up to the phrase, without the Enter
  std::function<void(Session&)> searchAll;    // likewise, for the whole book
  std::function<void(Session&)> nextChapter;  // on from one chapter's match
  std::function<bool(const Session&, int chapter)> atMatch;
  std::function<bool(const Session&)> searchDone;
  std::function<void(Session&)> quit;
  std::function<void(Session&)> openFirstChapter;  // from the book's start; may do nothing
};

std::unique_ptr<Session> start(std::vector<std::string> argv, const fs::path& dir) {
  return std::make_unique<Session>(
      SessionOptions{.argv = std::move(argv),
                     .workDir = dir,
                     .extraEnv = {{"LESS", ""}, {"LESSHISTFILE", "-"}, {"LESSOPEN", ""}}});
}

std::unique_ptr<Session> start(const Reader& r, std::vector<std::string> files,
                               const fs::path& dir) {
  return start(r.argv(std::move(files)), dir);
}

struct Samples {
  std::vector<double> values;
  [[nodiscard]] double min() const { return *std::min_element(values.begin(), values.end()); }
  [[nodiscard]] double median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

struct Figures {
  Samples firstPage, pageDown, down, pageDownBytes, end, endLf, endAgain, pageUps, atLine, find,
      global, smallPeakKb, chapterPeakKb;
};

// Whether a figure is wanted: QUIRE_BENCH_FIGURES names a word of its row, or is not set.
bool wanted(std::string_view row) {
  const char* only = std::getenv("QUIRE_BENCH_FIGURES");
  if (only == nullptr || *only == 0) return true;
  const std::string_view words(only);
  for (std::size_t start = 0; start <= words.size();) {
    const std::size_t comma = std::min(words.find(',', start), words.size());
    const std::string_view word = words.substr(start, comma - start);
    if (!word.empty() && row.find(word) != std::string_view::npos) return true;
    start = comma + 1;
  }
  return false;
}

constexpr std::string_view FIRST_PAGE_ROW = "first page, 1000 lines";
constexpr std::string_view PAGE_DOWN_ROW = "PgDn key, screen settled";
constexpr std::string_view DOWN_ROW = "Down key, screen settled";
constexpr std::string_view PAGE_DOWN_BYTES_ROW = "bytes written per PgDn";
constexpr std::string_view END_ROW = "End, 10M lines";
// The same lines ended as Linux writes them: read as Linux text.
constexpr std::string_view END_LF_ROW = "End, 10M LF lines";
constexpr std::string_view END_AGAIN_ROW = "End again (Home, End)";
constexpr std::string_view PAGE_UPS_ROW = "100 x PgUp from the end";
constexpr std::string_view AT_LINE_ROW = "+N, the last page of 10M";
// The top line of the chapter's last page: +N counts nearly all the lines that End counts.
constexpr long AT_LINE = CHAPTER_LINES - 23;
constexpr std::string_view FIND_ROW = "find near the end";
constexpr std::string_view GLOBAL_ROW = "global search, 50 x 100k";
constexpr std::string_view SMALL_PEAK_ROW = "peak memory, first page";
constexpr std::string_view CHAPTER_PEAK_ROW = "peak memory, 10M chapter";
constexpr std::string_view SOUND_ROW = "sound cues, opening";
constexpr std::string_view PICTURE_PEAK_ROW = "peak memory, picture";

void runReader(const Reader& r, const fs::path& dir, int runs, Figures& f) {
  const fs::path small = dir / "pager-1000.txt";
  const fs::path chapter = dir / "pager-10000000.txt";
  const fs::path book = dir / "pager-book";
  for (int run = 0; run < runs; ++run) {
    if (wanted(FIRST_PAGE_ROW) || wanted(SMALL_PEAK_ROW)) {
      const auto sent = Clock::now();
      auto s = start(r, {small.string()}, dir);
      f.firstPage.values.push_back(settle(
          *s, sent, [](const Session& t) { return t.rowText(1).starts_with(numbered(1)); },
          "start"));
      f.smallPeakKb.values.push_back(static_cast<double>(peakKb(s->pid())));
      r.quit(*s);
    }
    if (wanted(PAGE_DOWN_ROW) || wanted(DOWN_ROW) || wanted(PAGE_DOWN_BYTES_ROW)) {
      auto s = start(r, {chapter.string()}, dir);
      await(
          *s, [](const Session& t) { return t.rowText(1).starts_with(numbered(1)); }, "start");
      // The mean of a key over the steps, and the bytes the program wrote for them.
      const auto steps = [&](const std::function<void(Session&)>& key, std::string_view name) {
        const std::size_t bytesBefore = s->transcript().size();
        double total = 0;
        for (int i = 0; i < KEY_STEPS; ++i) {
          const std::string top = s->rowText(1);
          const auto sent = Clock::now();
          key(*s);
          total += settle(
              *s, sent, [&](const Session& t) { return t.rowText(1) != top; }, name);
        }
        const auto bytes = static_cast<double>(s->transcript().size() - bytesBefore);
        return std::pair{total / KEY_STEPS, bytes / KEY_STEPS};
      };
      const auto [pageDownMs, pageDownBytes] = steps(r.pageDown, "PgDn");
      f.pageDown.values.push_back(pageDownMs);
      f.pageDownBytes.values.push_back(pageDownBytes);
      f.down.values.push_back(steps(r.down, "Down").first);
      r.quit(*s);
    }
    if (wanted(END_ROW) || wanted(END_AGAIN_ROW) || wanted(PAGE_UPS_ROW) ||
        wanted(CHAPTER_PEAK_ROW)) {
      auto s = start(r, {chapter.string()}, dir);
      await(
          *s, [](const Session& t) { return t.rowText(1).starts_with(numbered(1)); }, "start");
      auto sent = Clock::now();
      r.end(*s);
      f.end.values.push_back(settle(
          *s, sent, [](const Session& t) { return shows(t, numbered(CHAPTER_LINES)); }, "End"));
      double total = 0;
      for (int i = 0; i < PAGE_UPS; ++i) {
        const std::string top = s->rowText(1);
        sent = Clock::now();
        r.pageUp(*s);
        total += settle(
            *s, sent, [&](const Session& t) { return t.rowText(1) != top; }, "PgUp");
      }
      f.pageUps.values.push_back(total);
      // The second End on the same file: Home first, so that the end is not in the window.
      r.home(*s);
      await(
          *s, [](const Session& t) { return t.rowText(1).starts_with(numbered(1)); }, "Home");
      sent = Clock::now();
      r.end(*s);
      f.endAgain.values.push_back(settle(
          *s, sent, [](const Session& t) { return shows(t, numbered(CHAPTER_LINES)); },
          "End again"));
      f.chapterPeakKb.values.push_back(static_cast<double>(peakKb(s->pid())));
      r.quit(*s);
    }
    if (wanted(END_LF_ROW)) {
      auto s = start(r, {(dir / "pager-10000000-lf.txt").string()}, dir);
      await(
          *s, [](const Session& t) { return t.rowText(1).starts_with(numbered(1)); }, "start");
      const auto sent = Clock::now();
      r.end(*s);
      f.endLf.values.push_back(settle(
          *s, sent, [](const Session& t) { return shows(t, numbered(CHAPTER_LINES)); }, "End"));
      r.quit(*s);
    }
    if (wanted(AT_LINE_ROW)) {
      const auto sent = Clock::now();
      auto s = start(r.atLine(chapter.string(), AT_LINE), dir);
      f.atLine.values.push_back(settle(
          *s, sent, [](const Session& t) { return t.rowText(1).starts_with(numbered(AT_LINE)); },
          "+N"));
      r.quit(*s);
    }
    if (wanted(FIND_ROW)) {
      auto s = start(r, {chapter.string()}, dir);
      await(
          *s, [](const Session& t) { return t.rowText(1).starts_with(numbered(1)); }, "start");
      r.find(*s);
      const auto sent = Clock::now();
      s->typeKey(VTERM_KEY_ENTER);
      const std::string found = "found a " + std::string(PHRASE);
      f.find.values.push_back(settle(
          *s, sent, [&](const Session& t) { return shows(t, found); }, "find"));
      r.quit(*s);
    }
    if (wanted(GLOBAL_ROW)) {
      std::vector<std::string> files;
      for (int n = 1; n <= BOOK_CHAPTERS; ++n) files.push_back(chapterName(n));
      auto s = start(r, files, book);
      r.openFirstChapter(*s);
      r.searchAll(*s);
      auto sent = Clock::now();
      s->typeKey(VTERM_KEY_ENTER);
      double total = 0;
      for (const int holder : PHRASE_CHAPTERS) {
        total += settle(
            *s, sent, [&](const Session& t) { return r.atMatch(t, holder); }, "global search");
        sent = Clock::now();
        r.nextChapter(*s);
      }
      total += settle(*s, sent, r.searchDone, "the global search's end");
      f.global.values.push_back(total);
      r.quit(*s);
    }
  }
}

// A whole process, from its start to its end, its output thrown away.
double timeProcess(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto sent = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto ended = Clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return msSince(sent, ended);
}

void warm(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(std::size_t{1} << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
  }
}

// The goal, where one is set, is held against less, or is a bound in the figure's own unit.
void row(std::string_view what, const Samples& quire, const Samples& less,
         const std::optional<Samples>& floor, const char* unit,
         const std::optional<Goal>& goal = std::nullopt) {
  if (!wanted(what) || quire.values.empty()) return;
  const std::string name(what);
  std::printf("%-26s %9.2f %9.2f  %9.2f %9.2f", name.c_str(), quire.min(), quire.median(),
              less.min(), less.median());
  if (floor) {
    std::printf("  %9.2f %9.2f", floor->min(), floor->median());
  } else {
    std::printf("  %9s %9s", "", "");
  }
  std::printf("   %5.2f %5.2f", quire.min() / less.min(), quire.median() / less.median());
  if (floor)
    std::printf("   %5.2f %5.2f", quire.min() / floor->min(), quire.median() / floor->median());
  std::printf("  %s", unit);
  if (goal) std::printf("; %s", verdict(*goal, quire.median(), less.median()).c_str());
  std::printf("\n");
}

// Operations beside their siblings, quire alone: search of a book of one chapter against find in
// that chapter, UTF-8 text against the same text in code page 437, and a full-screen picture.
constexpr std::string_view SIBLING_GLOBAL_ROW = "global search, one chapter";
constexpr std::string_view SIBLING_FIND_UTF8_ROW = "find, UTF-8";
constexpr std::string_view SIBLING_GLOBAL_UTF8_ROW = "global search, UTF-8";
constexpr std::string_view SIBLING_PICTURE_ROW = "picture 1920x1080, Enter to drawn";

struct Siblings {
  Samples find, global, findCp437, findUtf8, globalCp437, globalUtf8, picture;
};

// From Enter on the phrase to the match shown, in `file` opened by name.
double findMs(const Reader& quire, const fs::path& file) {
  auto s = start(quire, {file.string()}, file.parent_path());
  await(
      *s, [](const Session& t) { return t.rowText(1).starts_with(numbered(1)); }, "start");
  quire.find(*s);
  const auto sent = Clock::now();
  s->typeKey(VTERM_KEY_ENTER);
  const std::string found = "found a " + std::string(PHRASE);
  const double ms = settle(
      *s, sent, [&](const Session& t) { return shows(t, found); }, "find");
  quire.quit(*s);
  return ms;
}

// From Enter on the phrase to the box of the match, in a book of one chapter, from that chapter.
double globalMs(const Reader& quire, const std::string& quireBinary, const fs::path& book) {
  auto s = start({quireBinary}, book);
  await(
      *s, [](const Session& t) { return shows(t, "Only chapter"); }, "the menu");
  s->typeKey(VTERM_KEY_ENTER);
  await(
      *s, [](const Session& t) { return t.rowText(1).starts_with(numbered(1)); }, "the chapter");
  quire.searchAll(*s);
  const auto sent = Clock::now();
  s->typeKey(VTERM_KEY_ENTER);
  const double ms = settle(
      *s, sent, [](const Session& t) { return shows(t, "Match found in Only chapter"); },
      "global search");
  // Abandoned, the search leaves the chapter for the menu.
  s->typeChar('q');
  await(
      *s, [](const Session& t) { return shows(t, "Only chapter"); }, "the menu again");
  s->typeKey(VTERM_KEY_ESCAPE);
  await(
      *s, [](const Session& t) { return shows(t, "Quit?"); }, "the quit question");
  s->typeChar('y');
  s->waitExit(5s);
  return ms;
}

// From Enter in the menu to the picture drawn across the middle of the screen.
double pictureMs(const std::string& quireBinary, const fs::path& book) {
  Session s(SessionOptions{.argv = {quireBinary}, .workDir = book});
  await(
      s, [](const Session& t) { return shows(t, "Only chapter"); }, "the menu");
  const auto sent = Clock::now();
  s.typeKey(VTERM_KEY_ENTER);
  // Drawn once the menu is gone and quire waits for a key: it writes the picture in one go.
  const double ms = settle(
      s, sent, [](const Session& t) { return !shows(t, "Only chapter"); }, "the picture");
  s.typeChar('x');
  await(
      s, [](const Session& t) { return shows(t, "Only chapter"); }, "the menu again");
  s.typeKey(VTERM_KEY_ESCAPE);
  await(
      s, [](const Session& t) { return shows(t, "Quit?"); }, "the quit question");
  s.typeChar('y');
  s.waitExit(5s);
  return ms;
}

void siblingRow(std::string_view what, const Samples& figure, std::string_view against,
                const Samples& baseline, const Goal& goal) {
  const std::string name(what);
  if (goal.ratio) {
    const std::string base(against);
    std::printf("%-34s %9.1f %9.1f   %-26s %9.1f %9.1f   %5.2f %5.2f  %s\n", name.c_str(),
                figure.min(), figure.median(), base.c_str(), baseline.min(), baseline.median(),
                figure.min() / baseline.min(), figure.median() / baseline.median(),
                verdict(goal, figure.median(), baseline.median()).c_str());
  } else {
    std::printf("%-34s %9.1f %9.1f   ms %s\n", name.c_str(), figure.min(), figure.median(),
                verdict(goal, figure.median(), 1).c_str());
  }
}

// The sibling figures, run by run, each pair measured back to back.
int runSiblings(const Reader& quire, const std::string& quireBinary, const fs::path& dir,
                int runs) {
  const fs::path chapter = dir / "pager-10000000.txt";
  const fs::path utf8 = dir / "pager-10000000-utf8.txt";
  const fs::path cp437 = dir / "pager-10000000-cp437.txt";
  const bool global = wanted(SIBLING_GLOBAL_ROW);
  const bool findUtf8 = wanted(SIBLING_FIND_UTF8_ROW);
  const bool globalUtf8 = wanted(SIBLING_GLOBAL_UTF8_ROW);
  const bool picture = wanted(SIBLING_PICTURE_ROW);
  if (!global && !findUtf8 && !globalUtf8 && !picture) return 0;
  if (findUtf8 || globalUtf8) {
    writeChapter(utf8, CHAPTER_LINES, PHRASE_LINE, 20261224, "\r\n", Accents::Utf8);
    writeChapter(cp437, CHAPTER_LINES, PHRASE_LINE, 20261224, "\r\n", Accents::Cp437);
    warm(utf8);
    warm(cp437);
  }
  writeOneChapterBook(dir / "one-chapter", chapter, "One chapter");
  if (globalUtf8) {
    writeOneChapterBook(dir / "one-chapter-utf8", utf8, "One chapter, UTF-8");
    writeOneChapterBook(dir / "one-chapter-cp437", cp437, "One chapter, code page 437");
  }
  const fs::path photo = dir / "pictures" / "PLASMA1080.PCX";
  if (picture && !fs::exists(photo)) {
    // As many colours as an 8-bit PCX holds, as in the picture benchmark.
    fs::create_directories(photo.parent_path());
    timeProcess({"gm", "convert", "-size", "1920x1080", "plasma:fractal", "-colors", "256",
                 "PCX:" + photo.string()});
    if (!fs::exists(photo)) {
      std::fprintf(stderr, "bench_terminal_bench: cannot make %s (is gm installed?)\n",
                   photo.c_str());
      return 1;
    }
  }
  if (picture) writeOneChapterBook(dir / "one-picture", photo, "One picture", "PLASMA.PCX");
  Siblings f;
  try {
    for (int run = 0; run < runs; ++run) {
      if (global) {
        f.find.values.push_back(findMs(quire, chapter));
        f.global.values.push_back(globalMs(quire, quireBinary, dir / "one-chapter"));
      }
      if (findUtf8) {
        f.findCp437.values.push_back(findMs(quire, cp437));
        f.findUtf8.values.push_back(findMs(quire, utf8));
      }
      if (globalUtf8) {
        f.globalCp437.values.push_back(globalMs(quire, quireBinary, dir / "one-chapter-cp437"));
        f.globalUtf8.values.push_back(globalMs(quire, quireBinary, dir / "one-chapter-utf8"));
      }
      if (picture) f.picture.values.push_back(pictureMs(quireBinary, dir / "one-picture"));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_terminal_bench: %s\n", e.what());
    return 1;
  }
  std::printf("\nquire beside its own sibling operations (load average %s):\n",
              loadAverage().c_str());
  std::printf("%-34s %9s %9s   %-26s %9s %9s   %5s %5s\n", "", "min", "median", "baseline", "min",
              "median", "min", "med");
  if (global) {
    siblingRow(SIBLING_GLOBAL_ROW, f.global, "find in that chapter", f.find, Goal{1.2});
  }
  if (findUtf8) {
    siblingRow(SIBLING_FIND_UTF8_ROW, f.findUtf8, "find, code page 437", f.findCp437, Goal{1.3});
  }
  if (globalUtf8) {
    siblingRow(SIBLING_GLOBAL_UTF8_ROW, f.globalUtf8, "global search, code page 437", f.globalCp437,
               Goal{1.3});
  }
  if (picture) {
    siblingRow(SIBLING_PICTURE_ROW, f.picture, "", f.picture, Goal{35, false});
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s QUIRE DIR [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string quireBinary = fs::absolute(argv[1]).string();
  const fs::path dir = fs::absolute(argv[2]);
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  fs::create_directories(dir);
  writeChapter(dir / "pager-1000.txt", SMALL_LINES, 0, 7);
  writeChapter(dir / "pager-10000000.txt", CHAPTER_LINES, PHRASE_LINE, 20261224);
  if (wanted(END_LF_ROW)) {
    writeChapter(dir / "pager-10000000-lf.txt", CHAPTER_LINES, PHRASE_LINE, 20261224, "\n");
  }
  writeBook(dir / "pager-book", "Terminal bench");
  const std::string chapter = (dir / "pager-10000000.txt").string();
  std::vector<std::string> bookFiles;
  for (int n = 1; n <= BOOK_CHAPTERS; ++n) {
    bookFiles.push_back((dir / "pager-book" / chapterName(n)).string());
  }
  warm(chapter);
  if (wanted(END_LF_ROW)) warm(dir / "pager-10000000-lf.txt");
  for (const std::string& f : bookFiles) warm(f);

  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  std::printf(
      "%d runs each; %d cores (nproc); chapter: %ld lines, %.0f MB, the phrase on line %ld; "
      "book: %d chapters of %ld lines; load average %s\n",
      runs, cores, CHAPTER_LINES, static_cast<double>(fs::file_size(chapter)) / 1e6, PHRASE_LINE,
      BOOK_CHAPTERS, BOOK_CHAPTER_LINES, loadAverage().c_str());
  std::fflush(stdout);

  const std::string phrase(PHRASE);
  const Reader quire{
      .name = "quire",
      .argv =
          [&](std::vector<std::string> files) {
            // A book is read from its folder; a file is given by name.
            if (files.size() > 1) return std::vector<std::string>{quireBinary};
            return std::vector<std::string>{quireBinary, files.front()};
          },
      .atLine =
          [&](const std::string& file, long line) {
            return std::vector<std::string>{quireBinary, "+" + std::to_string(line), file};
          },
      .end = [](Session& s) { s.typeKey(VTERM_KEY_END); },
      .home = [](Session& s) { s.typeKey(VTERM_KEY_HOME); },
      .pageUp = [](Session& s) { s.typeKey(VTERM_KEY_PAGEUP); },
      .pageDown = [](Session& s) { s.typeKey(VTERM_KEY_PAGEDOWN); },
      .down = [](Session& s) { s.typeKey(VTERM_KEY_DOWN); },
      .find =
          [&](Session& s) {
            s.typeChar('s');
            await(
                s, [](const Session& t) { return shows(t, "looking for"); }, "S");
            typeAndWait(s, phrase, phrase);
          },
      .searchAll =
          [&](Session& s) {
            s.typeChar('g');
            await(
                s, [](const Session& t) { return shows(t, "looking for"); }, "G");
            typeAndWait(s, phrase, phrase);
          },
      .nextChapter = [](Session& s) { s.typeChar('c'); },
      .atMatch = [](const Session& t,
                    int n) { return shows(t, "Match found in Chapter " + std::to_string(n)); },
      .searchDone = [](const Session& t) { return shows(t, "Header one"); },
      .quit =
          [](Session& s) {
            s.typeKey(VTERM_KEY_ESCAPE);
            s.waitUntil([](const Session& t) { return t.exited() || shows(t, "Quit?"); }, 5s);
            if (!s.exited()) s.typeChar('y');  // the book's menu asks first
            s.waitExit(5s);
          },
      .openFirstChapter =
          [](Session& s) {
            await(
                s, [](const Session& t) { return shows(t, "Chapter 1"); }, "the menu");
            s.typeKey(VTERM_KEY_ENTER);
            await(
                s, [](const Session& t) { return t.rowText(1).starts_with(numbered(1)); },
                "the first chapter");
          },
  };
  const std::string lessBinary = onPath("less");
  const Reader less{
      .name = "less",
      .argv =
          [&](std::vector<std::string> files) {
            // -n: no line numbers, which less would otherwise count through the whole file after
            // a jump to the end; -I: searches that ignore case, as quire's do.
            std::vector<std::string> args = {lessBinary, "-n", "-I"};
            args.insert(args.end(), files.begin(), files.end());
            return args;
          },
      .atLine =
          [&](const std::string& file, long line) {
            return std::vector<std::string>{lessBinary, "-n", "-I", "+" + std::to_string(line),
                                            file};
          },
      .end = [](Session& s) { s.typeChar('G'); },
      .home = [](Session& s) { s.typeChar('g'); },
      .pageUp = [](Session& s) { s.typeChar('b'); },
      .pageDown = [](Session& s) { s.typeKey(VTERM_KEY_PAGEDOWN); },
      .down = [](Session& s) { s.typeKey(VTERM_KEY_DOWN); },
      .find = [&](Session& s) { typeAndWait(s, "/" + phrase, "/" + phrase); },
      .searchAll =
          [&](Session& s) {
            // "*": the search goes on through the files after this one.
            s.typeChar('/');
            typeAndWait(s, "*" + phrase, phrase);
          },
      .nextChapter = [](Session& s) { s.typeChar('n'); },
      .atMatch =
          [](const Session& t, int n) {
            return shows(t, "found a Needle") &&
                   t.rowText(t.rows()).find(chapterName(n)) != std::string::npos;
          },
      .searchDone = [](const Session& t) { return shows(t, "Pattern not found"); },
      .quit =
          [](Session& s) {
            s.typeKey(VTERM_KEY_ENTER);  // past a "press RETURN"
            s.typeChar('q');
            s.waitExit(5s);
          },
      .openFirstChapter =
          [](Session& s) {
            await(
                s, [](const Session& t) { return t.rowText(1).starts_with(numbered(1)); },
                "the first file");
          },
  };

  std::vector<std::string> grepBook = {"env", "LC_ALL=C", "grep", "-c", "-i", phrase};
  grepBook.insert(grepBook.end(), bookFiles.begin(), bookFiles.end());
  Figures q;
  Figures l;
  Samples wc;
  Samples wcLf;
  Samples grepOne;
  Samples grepAll;
  Samples soundOn;
  Samples soundOff;
  const std::vector<Picture> shownPictures = pictures();
  std::vector<Samples> picturePeaks(shownPictures.size());
  std::vector<bool> pictureRefused(shownPictures.size());
  if (wanted(PICTURE_PEAK_ROW)) {
    fs::create_directories(dir / "pictures");
    for (const Picture& p : shownPictures) {
      const fs::path file = dir / "pictures" / p.file;
      if (!fs::exists(file) && !p.write(file.string())) {
        std::fprintf(stderr, "bench_terminal_bench: cannot make %s (is gm installed?)\n",
                     file.c_str());
        return 1;
      }
    }
  }
  writeSoundBook(dir / "sound-on", dir / "pager-1000.txt", "sound on");
  writeSoundBook(dir / "sound-off", dir / "pager-1000.txt", "no sound");
  // Run by run, each program in turn, so that a change in the machine's load falls on all alike.
  try {
    for (int run = 0; run < runs; ++run) {
      runReader(quire, dir, 1, q);
      runReader(less, dir, 1, l);
      if (wanted(END_ROW) || wanted(END_AGAIN_ROW) || wanted(AT_LINE_ROW)) {
        wc.values.push_back(timeProcess({"wc", "-l", chapter}));
      }
      if (wanted(END_LF_ROW)) {
        wcLf.values.push_back(timeProcess({"wc", "-l", (dir / "pager-10000000-lf.txt").string()}));
      }
      if (wanted(FIND_ROW)) {
        grepOne.values.push_back(
            timeProcess({"env", "LC_ALL=C", "grep", "-c", "-i", phrase, chapter}));
      }
      if (wanted(GLOBAL_ROW)) grepAll.values.push_back(timeProcess(grepBook));
      for (std::size_t i = 0; i < shownPictures.size() && wanted(PICTURE_PEAK_ROW); ++i) {
        const Shown shown = showPicture(quireBinary, dir / "pictures" / shownPictures[i].file);
        picturePeaks[i].values.push_back(shown.peakKb);
        pictureRefused[i] = shown.refused;
      }
      if (wanted(SOUND_ROW)) {
        soundOn.values.push_back(openChapterMs(quireBinary, dir / "sound-on"));
        soundOff.values.push_back(openChapterMs(quireBinary, dir / "sound-off"));
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_terminal_bench: %s\n", e.what());
    return 1;
  }

  std::printf("load average at the end: %s\n", loadAverage().c_str());
  std::printf("\n%-26s %19s  %19s  %19s   %11s   %11s\n", "", "quire", "less -n -I", "floor",
              "quire/less", "quire/floor");
  std::printf("%-26s %9s %9s  %9s %9s  %9s %9s   %5s %5s   %5s %5s\n", "", "min", "median", "min",
              "median", "min", "median", "min", "med", "min", "med");
  row(FIRST_PAGE_ROW, q.firstPage, l.firstPage, std::nullopt, "ms", Goal{});
  row(PAGE_DOWN_ROW, q.pageDown, l.pageDown, std::nullopt, "ms a key", Goal{});
  row(DOWN_ROW, q.down, l.down, std::nullopt, "ms a key", Goal{});
  row(PAGE_DOWN_BYTES_ROW, q.pageDownBytes, l.pageDownBytes, std::nullopt, "bytes", Goal{});
  row(END_ROW, q.end, l.end, wc, "ms (floor: wc -l)");
  row(END_LF_ROW, q.endLf, l.endLf, wcLf, "ms (floor: wc -l)");
  row(END_AGAIN_ROW, q.endAgain, l.endAgain, wc, "ms (floor: wc -l)");
  row(PAGE_UPS_ROW, q.pageUps, l.pageUps, std::nullopt, "ms", Goal{});
  row(AT_LINE_ROW, q.atLine, l.atLine, wc, "ms, from the start (floor: wc -l)");
  row(FIND_ROW, q.find, l.find, grepOne, "ms (floor: grep -c -i)");
  row(GLOBAL_ROW, q.global, l.global, grepAll, "ms (floor: grep -c -i)");
  row(SMALL_PEAK_ROW, q.smallPeakKb, l.smallPeakKb, std::nullopt, "kB (VmHWM)", Goal{1.25});
  row(CHAPTER_PEAK_ROW, q.chapterPeakKb, l.chapterPeakKb, std::nullopt, "kB (VmHWM)",
      Goal{4000, false});
  if (wanted(PICTURE_PEAK_ROW)) {
    std::printf("\nquire NAME.PCX, from its start to the picture drawn or refused:\n");
    for (std::size_t i = 0; i < shownPictures.size(); ++i) {
      const Picture& p = shownPictures[i];
      const std::string name = std::string(PICTURE_PEAK_ROW) + ", " + p.name;
      const auto bytes = static_cast<double>(fs::file_size(dir / "pictures" / p.file));
      std::printf("%-40s %9.1f %9.1f  kB (VmHWM)  %7.0f KB file, %s\n", name.c_str(),
                  picturePeaks[i].min(), picturePeaks[i].median(), bytes / 1e3,
                  pictureRefused[i] ? "refused as too large" : "shown");
    }
  }
  if (const int failed = runSiblings(quire, quireBinary, dir, runs); failed != 0) return failed;
  if (!wanted(SOUND_ROW)) return 0;
  std::printf("\nquire opening a chapter from the menu (%s):\n",
              fs::exists("/dev/snd") ? "this machine has /dev/snd" : "no /dev/snd on this machine");
  std::printf("%-26s %9.1f %9.1f  ms\n", "book with sound on", soundOn.min(), soundOn.median());
  std::printf("%-26s %9.1f %9.1f  ms\n", "book with no sound", soundOff.min(), soundOff.median());
  std::printf("%-26s %9.2f %9.2f\n", "ratio on / off", soundOn.min() / soundOff.min(),
              soundOn.median() / soundOff.median());
  return 0;
}
