/*
 * Wraps dlopen and dlsym so that a failure comes back as a Result error carrying the loader's own
 * message.
 */
#include "internal/platform/dynlib/library.h"

#include <dlfcn.h>

namespace qb::dynlib {
namespace {

// dlerror clears the message as it returns it, so this must be called once, right after the
// failing call.
std::string LoaderError() {
  const char* error = ::dlerror();
  return error != nullptr ? error : "unknown error";
}

}  // namespace

Result<Library> Library::Open(std::initializer_list<const char*> names) {
  std::string errors;
  for (const char* name : names) {
    // RTLD_NOW resolves undefined symbols at load, so a library lacking one fails here and the
    // next name gets its turn.
    if (void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) return Library(handle);
    if (!errors.empty()) errors += "; ";
    errors += std::string("load ") + name + ": " + LoaderError();
  }
  return Fail(errors.empty() ? std::string("no library named") : errors);
}

Result<void*> Library::Find(const char* symbol) const {
  ::dlerror();
  // The dlerror call before this drops any older message, so a failure reports this lookup's
  // cause.
  void* address = ::dlsym(handle_, symbol);
  if (address == nullptr) return Fail(std::string("symbol ") + symbol + ": " + LoaderError());
  return address;
}

}  // namespace qb::dynlib
