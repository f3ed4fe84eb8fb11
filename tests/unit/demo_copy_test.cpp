// quire --demo's copy: made once, then taken as it is; what stands in its way is said.
#include <gtest/gtest.h>

#include "shell/demo.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

TEST(DemoCopyTest, MadeOnceThenTakenAsItIs) {
  TempDir dir;
  dir.write("installed/book.cfg", "N\r\n");
  const std::string data = dir.file("data");
  std::string error;
  EXPECT_EQ(shell::demoCopy(dir.file("installed"), data, error), data + "/quire/demo");
  EXPECT_EQ(error, "");
  EXPECT_EQ(slurp(data + "/quire/demo/book.cfg"), "N\r\n");
  // The reader's copy is theirs: a changed installed demo does not replace it.
  dir.write("data/quire/demo/book.cfg", "Y\r\n");
  dir.write("installed/book.cfg", "changed\r\n");
  EXPECT_EQ(shell::demoCopy(dir.file("installed"), data + "/", error), data + "/quire/demo");
  EXPECT_EQ(slurp(data + "/quire/demo/book.cfg"), "Y\r\n");
}

TEST(DemoCopyTest, WhatStandsInTheWayIsSaid) {
  TempDir dir;
  dir.write("installed/book.cfg", "N\r\n");
  std::string error;
  EXPECT_EQ(shell::demoCopy(dir.file("installed"), "", error), "");
  EXPECT_EQ(error, "no folder for the demo book's copy: HOME is not set");
  dir.write("data/quire/demo", "a file");
  EXPECT_EQ(shell::demoCopy(dir.file("installed"), dir.file("data"), error), "");
  EXPECT_EQ(error, "cannot use " + dir.file("data/quire/demo") + ": Not a directory");
  EXPECT_EQ(shell::demoCopy(dir.file("missing"), dir.file("other"), error), "");
  EXPECT_EQ(error, "cannot copy the demo book: cannot read " + dir.file("missing") +
                       ": No such file or directory");
}

}  // namespace
}  // namespace quire::testing
