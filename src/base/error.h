#pragma once
// Error values: every fallible operation returns one beside its result.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace nw {

// Something a layer attaches to an error for its own callers (the HTTP answer
// behind a failed request, say). Abstract so that this layer knows none.
class ErrorDetail {
 public:
  virtual ~ErrorDetail() = default;
};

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

  // An error with the text of `err` that wraps it (so Is() still recognises
  // `err`) and carries `code` (not 0) and `detail` (may be null), so that
  // callers can tell failures apart without comparing texts.
  static Error WithCode(const Error& err, int code, std::shared_ptr<const ErrorDetail> detail = nullptr);

  // The code of this error or of the nearest one it wraps that carries one
  // (the HTTP status of the answer behind a failed request); 0 when none does.
  int Code() const;
  // The detail of this error or of the nearest one it wraps that carries
  // one; nullptr when none does.
  const ErrorDetail* Detail() const;

  // True when this error or one it wraps, at any depth, is `target`.
  bool Is(const Error& target) const;

  bool SameIdentity(const Error& other) const { return rep_ == other.rep_; }

 private:
  struct Rep {
    std::string text;
    std::shared_ptr<const Error> cause;
    int code = 0;
    std::shared_ptr<const ErrorDetail> detail;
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
