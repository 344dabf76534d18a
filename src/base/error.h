#pragma once
// Error values: every fallible operation returns one beside its result.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace nw {

// An error: a text and an optional wrapped cause. Copies share identity, so
// Is() recognises an error after it has been passed around or wrapped.
// Texts never carry stack traces.
class Error {
 public:
  // A new error with its own identity.
  explicit Error(std::string text);

  // The whole text, including the text of any wrapped cause.
  const std::string& Text() const { return rep_->text; }
  // The wrapped cause, or nullptr.
  const Error* Cause() const { return rep_->cause.get(); }

  // Wraps `cause`: the text is context + ": " + cause's text.
  static Error Wrap(std::string_view context, const Error& cause);
  // An error with the given full text that wraps `cause` (the form %w builds).
  static Error WithCause(std::string text, const Error& cause);

  // True when this error or one it wraps, at any depth, is `target`.
  bool Is(const Error& target) const;

  bool SameIdentity(const Error& other) const { return rep_ == other.rep_; }

 private:
  struct Rep {
    std::string text;
    std::shared_ptr<const Error> cause;
  };
  std::shared_ptr<const Rep> rep_;
};

inline bool Is(const Error& err, const Error& target) { return err.Is(target); }

template <class T>
using Result = std::expected<T, Error>;

// Error or none, for operations without a result value.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string text) { return std::unexpected<Error>(Error(std::move(text))); }

}  // namespace nw
