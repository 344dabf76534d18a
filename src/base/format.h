#pragma once
// printf-style message formatting with the verbs the program's messages use:
// %s (text), %d (decimal integer), %v (natural form; an error prints its text),
// %q (double-quoted text with backslash escapes), %w (an error, kept as the
// wrapped cause by Errorf), %%.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"

namespace nw {

// One formatting argument, type-erased. Constructed implicitly from the
// supported value kinds; holds references, so it must not outlive the call.
class FmtArg {
 public:
  enum class Kind { kText, kInt, kUint, kBool, kFloat, kError, kDuration, kNil };

  FmtArg(const char* s) : kind_(s ? Kind::kText : Kind::kNil), text_(s ? s : "") {}
  FmtArg(std::string_view s) : kind_(Kind::kText), text_(s) {}
  FmtArg(const std::string& s) : kind_(Kind::kText), text_(s) {}
  FmtArg(bool b) : kind_(Kind::kBool), int_(b) {}
  FmtArg(char c) : kind_(Kind::kInt), int_(c) {}
  template <std::signed_integral T>
  FmtArg(T v) : kind_(Kind::kInt), int_(v) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  FmtArg(T v) : kind_(Kind::kUint), uint_(v) {}
  template <std::floating_point T>
  FmtArg(T v) : kind_(Kind::kFloat), float_(v) {}
  FmtArg(const Error& e) : kind_(Kind::kError), error_(&e) {}
  template <class Rep, class Period>
  FmtArg(std::chrono::duration<Rep, Period> d)
      : kind_(Kind::kDuration), int_(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) {}
  FmtArg(std::nullptr_t) : kind_(Kind::kNil) {}

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  int64_t int_value() const { return int_; }
  uint64_t uint_value() const { return uint_; }
  double float_value() const { return float_; }
  const Error* error() const { return error_; }

  // The value in its natural form (what %v prints).
  void AppendNatural(std::string& out) const;

 private:
  Kind kind_;
  std::string_view text_;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double float_ = 0;
  const Error* error_ = nullptr;
};

std::string SprintfArgs(std::string_view format, std::initializer_list<FmtArg> args);
std::string SprintArgs(std::initializer_list<FmtArg> args);
Error ErrorfArgs(std::string_view format, std::initializer_list<FmtArg> args);

// Fills the placeholders of `format`. A missing argument shows as
// "%!v(MISSING)", a verb that does not fit its argument as "%!d(text=...)".
template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  return SprintfArgs(format, {FmtArg(args)...});
}

// Print style: every argument in its natural form, with a blank between two
// adjacent arguments only when neither of them is a text.
template <class... A>
std::string Sprint(const A&... args) {
  return SprintArgs({FmtArg(args)...});
}

// A new error with the formatted text. When the format holds %w, the error
// wraps that argument and Is() still finds it.
template <class... A>
Error Errorf(std::string_view format, const A&... args) {
  return ErrorfArgs(format, {FmtArg(args)...});
}

// A text as a double-quoted literal with backslash escapes for quotes,
// backslashes, control characters and bytes that are not valid UTF-8
// (printable characters, non-ASCII included, are kept).
std::string Quote(std::string_view s);

// A time span in the short form 1.5s, 500ms, 2m0s, 0s.
std::string FormatDuration(std::chrono::nanoseconds d);

}  // namespace nw
