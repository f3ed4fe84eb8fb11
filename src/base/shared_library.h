#pragma once
// A shared library opened at run time, for the heavy ones only some sessions need: mapped when
// first wanted, never unmapped (their per-thread and process-wide state outlives any one use).
#include <dlfcn.h>

#include <initializer_list>
#include <string>

namespace quire::base {

class SharedLibrary {
 public:
  // One entry point to bind: the symbol's name and the function pointer its address goes to.
  class EntryPoint {
   public:
    template <typename F>
    EntryPoint(const char* name, F*& entry)
        : name_(name), entry_(&entry), set_([](void* slot, void* address) {
            *static_cast<F**>(slot) = reinterpret_cast<F*>(address);
          }) {}

   private:
    friend class SharedLibrary;
    const char* name_;
    void* entry_;
    void (*set_)(void* entry, void* address);
  };

  explicit SharedLibrary(const std::string& name)
      : handle_(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
  ~SharedLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Points every entry at the library's symbol of its name (also one of the libraries it needs).
  // All or nothing: when the library or any one symbol is missing, every entry is left null and
  // the answer is false, so that no caller ever holds half a binding.
  bool bind(std::initializer_list<EntryPoint> entries) const {
    bool all = handle_ != nullptr;
    for (const EntryPoint& e : entries) {
      void* const address = all ? ::dlsym(handle_, e.name_) : nullptr;
      all = address != nullptr;
      e.set_(e.entry_, address);
    }
    if (!all) {
      for (const EntryPoint& e : entries) e.set_(e.entry_, nullptr);
    }
    return all;
  }

 private:
  void* handle_;
};

}  // namespace quire::base
