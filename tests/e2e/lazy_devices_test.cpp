// The printer, the sound device and the picture libraries cost nothing until they are used: the
// print library is loaded when P is answered, the sound device opened when a cue plays.
#include <gtest/gtest.h>
#include <sys/auxv.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

std::string mapsOf(const Session& s) {
  std::ifstream in("/proc/" + std::to_string(s.pid()) + "/maps");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool printLibraryLoaded(const Session& s) {
  return mapsOf(s).find("libcups") != std::string::npos;
}

bool soundLibraryLoaded(const Session& s) {
  return mapsOf(s).find("libasound") != std::string::npos;
}

bool pictureLibrariesLoaded(const Session& s) {
  const std::string maps = mapsOf(s);
  return maps.find("libGraphicsMagick") != std::string::npos ||
         maps.find("libchafa") != std::string::npos;
}

// Sound goes into a capture file of the test's own, and print queries to a server that is not
// there: the file's existence shows whether the device was opened.
struct Fixture {
  TempDir dir;
  std::filesystem::path capture = dir.path() / "tone.raw";

  std::unique_ptr<Session> start(std::vector<std::string> argv) const {
    return std::make_unique<Session>(SessionOptions{
        .argv = std::move(argv),
        .workDir = dir.path(),
        .extraEnv = {{"ALSA_CONFIG_PATH",
                      std::string(QUIRE_SOURCE_DIR) + "/tests/integration/alsa-capture.conf"},
                     {"TONE_CAPTURE", capture.string()},
                     {"CUPS_SERVER", (dir.path() / "no-server.sock").string()}}});
  }
};

TEST(LazyDevices, AFileReadWithoutSoundOrPrintOpensNeither) {
  const Fixture f;
  f.dir.write("chapter.txt", chapter({"one", "two", "three"}));
  const auto s = f.start({QUIRE_BINARY, "chapter.txt"});
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  EXPECT_FALSE(printLibraryLoaded(*s));
  EXPECT_FALSE(soundLibraryLoaded(*s));
  EXPECT_FALSE(pictureLibrariesLoaded(*s));
  EXPECT_FALSE(std::filesystem::exists(f.capture)) << "the sound device was opened";

  // P and y: now the printer is asked for, and without a server it is a problem.
  s->typeChar('p');
  ASSERT_TRUE(settlesOn(*s, "Do you want a paper copy?"));
  s->typeChar('y');
  ASSERT_TRUE(settlesOn(*s, "Problem with printer."));
  EXPECT_TRUE(printLibraryLoaded(*s));
  EXPECT_FALSE(soundLibraryLoaded(*s)) << "single-file mode has sound off";
  s->typeChar(' ');
  ASSERT_TRUE(s->waitUntil([](const Session& t) {
    return !shows(t, "Problem with printer.") && readyForKeys(t);
  })) << s->dump();
  s->typeChar('q');
  EXPECT_EQ(s->waitExit(), 0);
}

// The shared library a line of a maps file names, without ".so" and its version; or "".
std::string libraryOf(const std::string& line) {
  const auto slash = line.rfind('/');
  if (slash == std::string::npos || line.find(".so", slash) == std::string::npos) return "";
  const std::string name = line.substr(slash + 1);
  return name.substr(0, name.find(".so"));
}

// The shared libraries mapped: each one costs the start its loading and its pages.
std::set<std::string> librariesOf(const Session& s) {
  std::set<std::string> names;
  std::istringstream maps(mapsOf(s));
  for (std::string line; std::getline(maps, line);) {
    if (std::string name = libraryOf(line); !name.empty()) names.insert(std::move(name));
  }
  return names;
}

// The dynamic loader, named for the architecture (ld-linux-x86-64, ld-linux-aarch64, ...): the
// one this test runs under, mapped from the base the kernel gave it.
std::string ownLoader() {
  std::ostringstream base;
  base << std::hex << ::getauxval(AT_BASE) << '-';
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.starts_with(base.str())) return libraryOf(line);
  }
  return "";
}

TEST(LazyDevices, AFileStartsWithTheTerminalAndCLibrariesAlone) {
  const Fixture f;
  f.dir.write("chapter.txt", chapter({"one", "two", "three"}));
  const auto s = f.start({QUIRE_BINARY, "chapter.txt"});
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  const std::set<std::string> allowed = {ownLoader(), "libc", "libncursesw", "libtinfo"};
  for (const std::string& name : librariesOf(*s)) {
    EXPECT_TRUE(allowed.contains(name)) << name << " is loaded at the start";
  }
  s->typeChar('q');
  EXPECT_EQ(s->waitExit(), 0);
}

TEST(LazyDevices, ABookWithSoundOpensTheDeviceForItsFirstCue) {
  const Fixture f;
  std::string book = bookText("A sounding book", {{"Only chapter", "ONE.TXT"}});
  book.replace(book.find("no sound"), 8, "sound on");
  f.dir.write("book.cfg", book);
  f.dir.write("ONE.TXT", chapter({"one"}));
  const auto s = f.start({QUIRE_BINARY});
  ASSERT_TRUE(settlesOn(*s, "Only chapter"));
  EXPECT_TRUE(std::filesystem::exists(f.capture)) << "the rising sweep found no device";
  EXPECT_TRUE(soundLibraryLoaded(*s));
  EXPECT_FALSE(printLibraryLoaded(*s));
}

}  // namespace
}  // namespace quire::e2e
