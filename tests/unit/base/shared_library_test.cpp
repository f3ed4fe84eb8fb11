#include "base/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quire::base {
namespace {

using Strlen = decltype(std::strlen);

TEST(SharedLibraryTest, BindsEveryEntryPointOrNone) {
  struct Case {
    const char* name;
    const char* library;
    const char* second;  // the symbol bound after strlen
    bool bound;
  };
  const Case cases[] = {
      {"AllThere", "libc.so.6", "strnlen", true},
      {"OneMissing", "libc.so.6", "quire_no_such_symbol", false},
      {"NoLibrary", "libquire-no-such-library.so.0", "strnlen", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedLibrary library(c.library);
    Strlen* first = nullptr;
    decltype(::strnlen)* second = nullptr;
    EXPECT_EQ(library.bind({{"strlen", first}, {c.second, second}}), c.bound);
    // Half a binding is none: the entry that was found is not kept when a later one is missing.
    EXPECT_EQ(first != nullptr, c.bound);
    EXPECT_EQ(second != nullptr, c.bound);
    if (c.bound) {
      EXPECT_EQ(first("four"), 4U);
    }
  }
}

}  // namespace
}  // namespace quire::base
