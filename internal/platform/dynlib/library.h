#pragma once

#include <initializer_list>
#include <string>

#include "internal/base/error.h"

namespace qb::dynlib {

// A shared library loaded at run time. It stays loaded for the life of the
// process: the stacks loaded this way start threads and register exit
// handlers that must not outlive their code.
class Library {
 public:
  // The first of `names` (sonames, tried in order) that loads; else the
  // loader's message for each, as "load <name>: <cause>; ...".
  [[nodiscard]] static Result<Library> Open(std::initializer_list<const char*> names);

  // The address of `symbol` in the library or the libraries it depends on;
  // "symbol <name>: <cause>" when there is none.
  [[nodiscard]] Result<void*> Find(const char* symbol) const;

 private:
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_;
};

// Fills a table of function pointers from one library, stopping at the
// first symbol missing:
//
//   Status bound = Binder(library)(api.Init, "Mix_Init")(api.Quit, "Mix_Quit").Done();
class Binder {
 public:
  explicit Binder(const Library& library) : library_(library) {}

  template <typename Function>
  Binder& operator()(Function*& target, const char* symbol) {
    if (!status_) return *this;
    auto found = library_.Find(symbol);
    if (!found) {
      status_ = Fail(found.error());
    } else {
      target = reinterpret_cast<Function*>(*found);
    }
    return *this;
  }

  [[nodiscard]] Status Done() const { return status_; }

 private:
  const Library& library_;
  Status status_;
};

}  // namespace qb::dynlib
