// The whole input is a state file, read as the runtime's load reads it (strict
// decoding into the state file record around the adapter's state record) and
// written as its save writes it. A file that loads must save, and what was
// saved must load again and save to the same text: otherwise a second run of
// the adapter would see a different file than the first one wrote. And a file
// that loads must be one valid JSON document, as the reader's own validation
// judges it: a state file that is not JSON is refused, never half read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "fuzz/property.h"
#include "notewright/state.h"
#include "sdk/sdk.h"

namespace {

using nw::notewright::State;
using StateFile = nw::sdk::stateFile<State>;

// A state file record and the state record its `data` refers to, both empty,
// as the runtime creates them before loading.
struct LoadedFile {
  State state;
  StateFile file;
  LoadedFile() { file.Data = &state; }
  LoadedFile(const LoadedFile&) = delete;
  LoadedFile& operator=(const LoadedFile&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  LoadedFile first;
  if (!nw::DecodeJSON(input, first.file, nw::DecodeMode::kStrict)) return 0;
  if (auto valid = nw::fuzz::ValidJSONText(input); !valid) {
    nw::fuzz::Violated(nw::Sprintf("a state file that is not valid JSON loads: %s", valid.error().Text()), input);
  }

  auto saved = nw::EncodeJSON(first.file, nw::JsonStyle::kIndented);
  if (!saved) nw::fuzz::Violated(nw::Sprintf("a loaded state file does not encode: %s", saved.error().Text()));

  LoadedFile second;
  if (auto st = nw::DecodeJSON(*saved, second.file, nw::DecodeMode::kStrict); !st) {
    nw::fuzz::Violated(nw::Sprintf("a saved state file does not load: %s", st.error().Text()), *saved);
  }
  auto resaved = nw::EncodeJSON(second.file, nw::JsonStyle::kIndented);
  if (!resaved) nw::fuzz::Violated(nw::Sprintf("a reloaded state file does not encode: %s", resaved.error().Text()));
  if (*resaved != *saved) nw::fuzz::Violated("load and save are not a fixed point", *resaved, *saved);
  return 0;
}
