// Compressed text through the real binary: a FILE and a pipe read as what they hold, a bomb held
// to what the page asks, and a damaged stream told (the box for one that gives nothing is among
// the box reasons).
#include "support/compressed.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

using namespace std::chrono_literals;
using testing::compressed;
using testing::Compressor;

std::string linesTo(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

bool rowIs(const Session& s, int row, std::string_view text) {
  return s.rowText(row) == padded(text);
}

// The largest spool the process holds: an unnamed file in `folder` (its TMPDIR).
std::uint64_t spoolBytes(pid_t pid, const std::filesystem::path& folder) {
  std::uint64_t most = 0;
  std::error_code ec;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (ec || !target.starts_with(folder.string() + "/") || !target.ends_with("(deleted)")) {
      continue;
    }
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0) {
      most = std::max(most, static_cast<std::uint64_t>(st.st_size));
    }
  }
  return most;
}

// Reads the first page and the last, then leaves: status 0, the terminal as it was.
void readsFirstAndLastPage(Session& s, int lines) {
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return readyForKeys(t) && rowIs(t, 1, "line 1") && rowIs(t, 24, "line 24");
  })) << s.dump();
  s.typeKey(VTERM_KEY_END);
  const std::string last = "line " + std::to_string(lines);
  ASSERT_TRUE(s.waitUntil([&](const Session& t) { return readyForKeys(t) && rowIs(t, 24, last); }))
      << s.dump();
  s.typeKey(VTERM_KEY_ESCAPE);
  const auto status = s.waitExit(2s);
  ASSERT_TRUE(status.has_value()) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(terminalRestored(s));
}

TEST(Compressed, AGzipFileReadsAsTheTextItHolds) {
  const TempDir dir;
  dir.write("changelog.gz", compressed(Compressor::Gzip, linesTo(5000)));
  Session s({.argv = {QUIRE_BINARY, "changelog.gz"}, .workDir = dir.path()});
  readsFirstAndLastPage(s, 5000);
}

TEST(Compressed, AnXzFileThroughAPipeReadsAsTheTextItHolds) {
  const TempDir dir;
  dir.write("notes.xz", compressed(Compressor::Xz, linesTo(5000)));
  // quire is the process the harness watches; cat writes the pipe it reads.
  Session s(
      {.argv = {"/bin/bash", "-c", std::string("exec ") + QUIRE_BINARY + " < <(cat notes.xz)"},
       .workDir = dir.path()});
  readsFirstAndLastPage(s, 5000);
}

// 256 MiB of lines in a few hundred kilobytes: the first page keeps what a pipe's would, End
// reads on until Esc, and Esc and the key after it are prompt.
TEST(Compressed, ABombIsReadOnlyAsFarAsThePageAsks) {
  const TempDir dir;
  std::string lines;
  for (int i = 0; i < (1 << 20); ++i) lines += "all work and no play makes a dull day\n";
  const std::string text = lines + lines + lines + lines + lines + lines;
  dir.write("bomb.gz", compressed(Compressor::Gzip, text));
  Session s({.argv = {QUIRE_BINARY, "bomb.gz"},
             .workDir = dir.path(),
             .extraEnv = {{"TMPDIR", dir.path().string()}}});
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  s.pumpFor(300ms);
  // A page, and a read of the viewer's beyond it at most, as the pipe's bound has it.
  EXPECT_LE(spoolBytes(s.pid(), dir.path()), std::uint64_t{2} << 20);
  EXPECT_GT(spoolBytes(s.pid(), dir.path()), 0U) << "no spool found";
  s.typeKey(VTERM_KEY_END);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return shows(t, "Reading the input to its end. [Esc] stops at what has come.");
  })) << s.dump();
  s.pumpFor(200ms);
  const auto escAt = std::chrono::steady_clock::now();
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  EXPECT_LT(std::chrono::steady_clock::now() - escAt, 1s);
  EXPECT_TRUE(s.rowText(24).starts_with("all work")) << s.dump();
  EXPECT_LT(spoolBytes(s.pid(), dir.path()), text.size());
  s.typeKey(VTERM_KEY_ESCAPE);
  const auto status = s.waitExit(2s);
  ASSERT_TRUE(status.has_value()) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(terminalRestored(s));
}

// What came before the damage is read; the rest is said to be lost, on the status row and once
// quire has ended, with status 1.
TEST(Compressed, AStreamDamagedAfterTheFirstPage) {
  const TempDir dir;
  const std::string packed = compressed(Compressor::Gzip, linesTo(100000));
  dir.write("half.gz", packed.substr(0, packed.size() / 2));
  Session s({.argv = {QUIRE_BINARY, "half.gz"}, .workDir = dir.path()});
  // The damage is said once: while the first page waits when it is met that soon, else on End.
  const std::string said = "The rest could not be read: truncated gzip input";
  ASSERT_TRUE(s.waitUntil([](const Session& t) { return t.quiet() && rowIs(t, 1, "line 1"); }))
      << s.dump();
  if (s.rowText(25).find(said) == std::string::npos) {
    s.typeKey(VTERM_KEY_END);
    ASSERT_TRUE(settlesOn(s, said));
  }
  s.typeKey(VTERM_KEY_ESCAPE);
  const auto status = s.waitExit(2s);
  ASSERT_TRUE(status.has_value()) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(s.transcript().find("quire: cannot read half.gz: damaged gzip data: truncated gzip "
                                "input"),
            std::string_view::npos);
  EXPECT_TRUE(terminalRestored(s));
}

// `quire a.gz b.xz`: the book's search finds the phrase in what each file holds, past the first
// page of one, and shows that match decompressed.
TEST(Compressed, TheBooksSearchFindsTextInCompressedFiles) {
  const TempDir dir;
  std::string a;
  for (int i = 1; i <= 3000; ++i)
    a += (i == 2000 ? "the needle at 2000" : "a line") + std::string("\n");
  dir.write("a.gz", compressed(Compressor::Gzip, a));
  dir.write("b.xz", compressed(Compressor::Xz, linesTo(3000) + "b's needle\n"));
  Session s({.argv = {QUIRE_BINARY, "a.gz", "b.xz"}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "b.xz"));
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return readyForKeys(t) && rowIs(t, 1, "a line");
  })) << s.dump();
  s.typeChar(U'g');
  ASSERT_TRUE(settlesOn(s, "What are you looking for?"));
  for (const char c : std::string_view("needle")) s.typeChar(static_cast<char32_t>(c));
  ASSERT_TRUE(settlesOn(s, "\u2551 needle "));
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(settlesOn(s, "Match found in a.gz"));
  s.typeChar(U's');
  ASSERT_TRUE(settlesOn(s, "Press [Enter] to continue search."));
  EXPECT_EQ(s.rowText(11), padded("the needle at 2000")) << s.dump();
  s.typeChar(U'x');
  ASSERT_TRUE(settlesOn(s, "Match found in b.xz"));
  s.typeChar(U'c');
  ASSERT_TRUE(s.waitUntil([](const Session& t) { return t.quiet() && shows(t, "QUIT"); }))
      << s.dump();
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit? (y/n)"));
  s.typeChar(U'y');
  const auto status = s.waitExit(2s);
  ASSERT_TRUE(status.has_value()) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(terminalRestored(s));
}

}  // namespace
}  // namespace quire::e2e
