// Printing through a real print server: a private cupsd whose queue writes each job to a file.
#include "devices/cups_printer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cups/private_cupsd.h"
#include "support/rows.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using cups::PrivateCupsd;
using cups::ScopedEnv;
using devices::CupsPrinter;

// shown() looks for these texts within a single screen row, so they must match what the viewer
// draws letter for letter.
constexpr std::string_view PROBLEM = "Problem with printer.";
constexpr std::string_view NO_PAPER = "Printer out of paper.";

// What the viewer makes of a status byte: 1 ready, 2 ready but out of paper, 3 not ready.
int meaning(std::uint8_t status) {
  const bool ready = (status & devices::PRINTER_NOT_BUSY) != 0 &&
                     (status & devices::PRINTER_SELECTED) != 0 &&
                     (status & devices::PRINTER_IO_ERROR) == 0;
  // Readiness is decided before paper, so a stopped queue that is also out of paper counts as 3,
  // not 2.
  if (!ready) return 3;
  return (status & devices::PRINTER_OUT_OF_PAPER) != 0 ? 2 : 1;
}

// Calls queueStatus() directly with made-up values, so these rows need neither a server nor a
// queue.
TEST(CupsQueueStatusTest, StatesAndReasons) {
  struct Case {
    const char* name;
    // The IPP printer-state value: 3 idle, 4 processing, 5 stopped.
    int state;
    bool accepting;
    const char* reasons;
    int meaning;
  };
  // Reasons ending in -warning leave the queue ready, while media-jam, with no ending at all,
  // makes it not ready. Missing paper gives 2 only as long as nothing else stops the queue:
  // media-empty-error alone is 2, but with paused beside it, or in state 5, it is 3.
  const Case cases[] = {
      {"idle", 3, true, "none", 1},
      {"processing", 4, true, "none", 1},
      {"no reasons at all", 3, true, "", 1},
      {"stopped", 5, true, "none", 3},
      {"not accepting jobs", 3, false, "none", 3},
      {"paused", 3, true, "paused", 3},
      {"offline as a report", 4, true, "offline-report", 3},
      {"jammed", 4, true, "media-jam", 3},
      {"another error", 3, true, "other-error", 3},
      {"a vendor's error", 3, true, "com.example-fuser-error", 3},
      {"out of paper", 3, true, "media-empty-error", 2},
      {"paper needed", 4, true, "media-needed", 2},
      {"out of paper among warnings", 3, true, "toner-low-warning,media-empty-error", 2},
      {"out of paper and paused", 3, true, "media-empty-error,paused", 3},
      {"out of paper and stopped", 5, true, "media-empty-error", 3},
      {"paper low is only a warning", 3, true, "media-low-warning", 1},
      {"warnings do not stop it", 3, true, "toner-low-warning,cups-missing-filter-warning", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(meaning(devices::queueStatus(c.state, c.accepting, c.reasons)), c.meaning);
  }
}

// A socket that takes connections and never says a word.
class MuteServer {
 public:
  explicit MuteServer(std::string path) : path_(std::move(path)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the array, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
    // Listening is enough: the kernel completes connections into the backlog without an accept(),
    // so a client connects and then waits for an answer that never comes.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd_, 8) != 0) {
      throw std::runtime_error("cannot listen on " + path_);
    }
  }
  ~MuteServer() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  MuteServer(const MuteServer&) = delete;
  MuteServer& operator=(const MuteServer&) = delete;

 private:
  std::string path_;
  int fd_ = -1;
};

// Two ways to have no server: at nobody.sock nothing exists and connecting fails at once, while at
// mute.sock connecting works and only a time limit on the printer's side can end the wait. Both
// must give "not ready" within a second.
TEST(CupsNoServerTest, NotReadyAndNeverAHang) {
  TempDir dir;
  const std::string nobody = (dir.path() / "nobody.sock").string();
  const std::string mute = (dir.path() / "mute.sock").string();
  const MuteServer server(mute);
  for (const std::string& socket : {nobody, mute}) {
    SCOPED_TRACE(socket);
    const ScopedEnv env("CUPS_SERVER", socket);
    // Must come after the variable is set, or libcups would stay with the server of the round
    // before.
    cups::reloadClientSettings();
    CupsPrinter printer;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(meaning(printer.status(0)), 3);
    EXPECT_LT(Clock::now() - start, 1s);
  }
  // The last ScopedEnv has put the old value back by now; without this call later tests would
  // still talk to the mute socket.
  cups::reloadClientSettings();
}

// A chapter open in the viewer on the real printer, as the loop has it when P comes.
class CupsPrintTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }

  // A new server with its queue ready, and a new program on it.
  void fresh() { fresh(printer_); }
  void fresh(devices::PrinterPort& printer) {
    // The old server goes first: its saved environment values are put back as it is destroyed,
    // which would otherwise overwrite those of the new one.
    server_.reset();
    std::string why;
    server_ =
        PrivateCupsd::start(std::string(QUIRE_SOURCE_DIR) + "/tests/integration/cups/tofile", why);
    if (!server_) GTEST_SKIP() << "no private print server: " << why;
    program_ = std::make_unique<shell::Program>(
        shell::Platform{terminal_, clock_, tone_, runner_, printer, true});
    // Drops whatever was drawn so far, so that shown() judges only later frames.
    terminal_.frames.clear();
  }

  // The print command on this chapter with y typed, and a key for the report box if one comes.
  void print(std::string_view chapter, bool reported) {
    shell::Program& p = *program_;
    p.toolkit.initToolkit();
    p.toolkit.sound.soundOn = false;
    terminal_.keepFrames = true;
    Scenario::openAtFirstPage(p, dir_.write("chapter.txt", chapter));
    // The keys are queued beforehand because printChapter() runs to its end before returning, and
    // nobody could type meanwhile.
    terminal_.after(60).key('y');
    if (reported) terminal_.after(60).key(' ');
    p.viewer.printer.printChapter();
  }
  // Searches every kept frame, not just the last, since a report box is gone again once its key is
  // pressed.
  [[nodiscard]] bool shown(std::string_view text) const {
    for (const terminal::CellBytes& f : terminal_.frames) {
      for (int r = 1; r <= terminal::SCREEN_ROWS; ++r) {
        if (rowText(f, r).find(text) != std::string::npos) return true;
      }
    }
    return false;
  }

  std::unique_ptr<PrivateCupsd> server_;
  TempDir dir_;
  VirtualClock clock_;
  ScriptedTerminal terminal_{clock_};
  RecordingTone tone_{clock_};
  TestRunner runner_;
  CupsPrinter printer_;
  CupsPrinter noLibrary_{devices::CupsOptions{.library = "libcups-that-is-not-there.so.2"}};
  // Declared last and so destroyed first, before the terminal, clock and printer it was given.
  std::unique_ptr<shell::Program> program_;
};

TEST_F(CupsPrintTest, AChapterArrivesAsUtf8WithCrLf) {
  EXPECT_EQ(meaning(printer_.status(0)), 1);
  // A box corner, e acute and a no-break space in code page 437; a line cut at 79.
  print(crlfLines({"Chapter \xc9\xcd\xbb", "caf\x82\xff!", "", std::string(85, 'x')}), false);
  EXPECT_FALSE(shown(PROBLEM));
  // The backend writes the file in the server's own time, so the output is complete only once the
  // queue is idle.
  ASSERT_TRUE(server_->idle());
  // A long line is cut, not wrapped: of the 85 x's 79 arrive and 6 are lost. The empty line still
  // gets its own CR LF.
  EXPECT_EQ(server_->printed(), "Chapter \u2554\u2550\u2557\r\ncaf\u00e9\u00a0!\r\n\r\n" +
                                    std::string(79, 'x') + "\r\n");
  EXPECT_EQ(server_->jobsEver(), 1);
}

struct QueueCase {
  const char* name;
  // Tool commands run in order before printing, each inner list being one tool name and its
  // arguments.
  std::vector<std::vector<std::string>> make;
  std::string_view report;
};

// Each row runs SetUp() again and gets a new server, so a queue disabled or deleted in one row
// doesn't affect the next.
class CupsQueueTest : public CupsPrintTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(CupsQueueTest, AQueueThatCannotPrintGetsNothing) {
  const QueueCase& c = GetParam();
  for (const auto& command : c.make) ASSERT_TRUE(server_->tool(command));
  print(numberedLines(5), true);
  EXPECT_TRUE(terminal_.scriptEmpty()) << "the report waited for its key";
  EXPECT_TRUE(shown(c.report));
  // Finished and cancelled jobs count too, so zero means that no job was even created.
  EXPECT_EQ(server_->jobsEver(), 0);
  EXPECT_EQ(server_->printed(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CupsQueueTest,
    ::testing::Values(
        QueueCase{"disabled", {{"cupsdisable", PrivateCupsd::QUEUE}}, PROBLEM},
        QueueCase{"rejecting jobs", {{"cupsreject", PrivateCupsd::QUEUE}}, PROBLEM},
        QueueCase{"out of paper",
                  {{"lpadmin", "-p", PrivateCupsd::QUEUE, "-o",
                    "printer-state-reasons=media-empty-error"}},
                  NO_PAPER},
        QueueCase{"no default destination", {{"lpadmin", "-x", PrivateCupsd::QUEUE}}, PROBLEM}),
    RowName());

TEST_F(CupsPrintTest, NoServerIsAProblemAtOnce) {
  {
    // The private server keeps running; only the client is pointed elsewhere, and the inner scope
    // ends that before the server is asked for its jobs.
    const ScopedEnv env("CUPS_SERVER", (dir_.path() / "nobody.sock").string());
    cups::reloadClientSettings();
    const Clock::time_point start = Clock::now();
    print(numberedLines(5), true);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(shown(PROBLEM));
    EXPECT_TRUE(terminal_.scriptEmpty());
  }
  cups::reloadClientSettings();
  EXPECT_EQ(server_->jobsEver(), 0);
}

// The print library is loaded when the printer is first asked for; where it cannot be, the
// printer is simply not there.
TEST_F(CupsPrintTest, NoPrintLibraryIsAProblem) {
  CupsPrinter& missing = noLibrary_;
  // Rebuilds the program around the printer without a library. The server itself is in order, so
  // the problem reported can only come from the library.
  fresh(missing);
  EXPECT_EQ(meaning(missing.status(0)), 3);
  EXPECT_EQ(missing.startJob(), nullptr);
  print(numberedLines(5), true);
  EXPECT_TRUE(shown(PROBLEM));
  EXPECT_TRUE(terminal_.scriptEmpty());
  EXPECT_EQ(server_->jobsEver(), 0);
}

TEST_F(CupsPrintTest, AJobLeftUnfinishedIsCancelled) {
  {
    // The job is destroyed at the end of this block without having been finished, and that is what
    // must cancel it.
    const std::unique_ptr<devices::PrintJob> job = printer_.startJob();
    ASSERT_NE(job, nullptr);
    const std::string line = "half a chapter";
    EXPECT_TRUE(
        job->writeLine(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size())));
  }
  ASSERT_TRUE(server_->idle());
  EXPECT_EQ(server_->printed(), "");
  // The job did reach the server, so it is counted although none of its bytes were printed.
  EXPECT_EQ(server_->jobsEver(), 1);
}

}  // namespace
}  // namespace quire::testing
