#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb {

// A typed record an error can carry through any number of wraps, for callers
// that need more than the text (a backend reply's status and body). Derive
// from it and read it back with Error::Detail<T>().
class ErrorDetail {
 public:
  virtual ~ErrorDetail() = default;
};

// A failure as a value: its text and the identities of the sentinel errors it
// stems from. Wrapping prefixes the step that failed and keeps the identities,
// so Is() still answers through any number of wraps.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // A sentinel error: a named failure callers test for with Is().
  static Error Sentinel(std::string message);

  const std::string& Message() const { return message_; }

  // True when this error is `sentinel` or wraps it.
  bool Is(const Error& sentinel) const;

  // "<context>: <message>" with the same identities.
  Error Wrapped(std::string_view context) const;

  // An error with the given text that carries this error's identities (for
  // forms such as "rollback failed: x (original error: <this>)").
  Error Retexted(std::string message) const;

  // This error carrying `detail` as well.
  Error WithDetail(std::shared_ptr<const ErrorDetail> detail) const;
  // The detail this error or a wrapped cause carries, when it is a T.
  template <typename T>
  const T* Detail() const {
    return dynamic_cast<const T*>(detail_.get());
  }

  friend bool operator==(const Error& a, const Error& b) { return a.message_ == b.message_; }

 private:
  std::string message_;
  std::vector<std::uint64_t> identities_;
  std::shared_ptr<const ErrorDetail> detail_;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> Fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// Wrap(err, "open store") is "open store: <err>".
inline Error Wrap(const Error& error, std::string_view context) { return error.Wrapped(context); }
inline std::unexpected<Error> FailWrap(const Error& error, std::string_view context) {
  return std::unexpected<Error>(error.Wrapped(context));
}

inline bool Is(const Error& error, const Error& sentinel) { return error.Is(sentinel); }

[[nodiscard]] inline Status Ok() { return {}; }

}  // namespace qb
