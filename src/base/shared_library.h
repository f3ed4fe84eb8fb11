#pragma once
// A shared library opened at run time, for the heavy ones only some sessions need: mapped when
// first wanted, never unmapped (their per-thread and process-wide state outlives any one use).
#include <dlfcn.h>

#include <string>

namespace quire::base {

class SharedLibrary {
 public:
  explicit SharedLibrary(const std::string& name)
      : handle_(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
  ~SharedLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  [[nodiscard]] bool opened() const { return handle_ != nullptr; }
  // Points entry at the library's symbol of that name (also one of the libraries it needs);
  // false when there is none.
  template <typename F>
  bool bind(const char* name, F*& entry) const {
    entry = handle_ != nullptr ? reinterpret_cast<F*>(::dlsym(handle_, name)) : nullptr;
    return entry != nullptr;
  }

 private:
  void* handle_;
};

}  // namespace quire::base
