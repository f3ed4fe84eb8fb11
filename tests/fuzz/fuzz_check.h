#pragma once
// What the fuzz targets share: a failed check is a crash, which libFuzzer keeps with its input.
#include <cstdio>
#include <cstdlib>

namespace quire::fuzz {

inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace quire::fuzz
