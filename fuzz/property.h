#pragma once
// Shared by the fuzz targets: what they do when a property they check does not
// hold (describe it on standard error and abort, so libFuzzer keeps the input
// as a crash), and the judge of whether a text is JSON at all.

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/json_reader.h"
#include "base/platform.h"
#include "base/utf8.h"

namespace nw::fuzz {

// Aborts with `what` and, when given, the two values that should have agreed
// (quoted, so invisible bytes show).
[[noreturn]] inline void Violated(std::string_view what, std::string_view got = {}, std::string_view want = {}) {
  std::string text = Sprintf("property violated: %s\n", what);
  if (!got.empty() || !want.empty()) text += Sprintf("  got:  %q\n  want: %q\n", got, want);
  (void)platform::WriteStderr(text);
  std::abort();
}

// Whether `text` is one valid JSON document by the reader's own validation,
// once every byte that is not valid UTF-8 is taken as U+FFFD: the reader
// accepts such bytes inside texts on purpose, the validation does not.
inline Status ValidJSONText(std::string_view text) { return ValidateJSON(utf8::Repair(text)); }

}  // namespace nw::fuzz
