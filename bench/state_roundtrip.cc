// One state-file round trip as the program does it (the state and the host's
// log options loaded in one pass, then the save), timed from inside, so the
// two halves show apart:
//   state_roundtrip FILE
// Prints the file size, the wall time of load and save, the throughput and
// the peak resident memory of the process. bench/run.sh measures the program
// itself, start-up included.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "notewright/state.h"
#include "sdk/sdk.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  auto start = std::chrono::steady_clock::now();
  nw::notewright::State state;
  nw::sdk::stateFile<nw::notewright::State> file;
  file.Data = &state;
  nw::sdk::orvaneHolder options;
  nw::Status options_status;
  if (auto st = nw::sdk::LoadWithOptions(path, *nw::ShapeFor<nw::sdk::stateFile<nw::notewright::State>>(), &file,
                                         options, options_status);
      !st) {
    std::fprintf(stderr, "load: %s\n", st.error().Text().c_str());
    return 1;
  }
  auto loaded = std::chrono::steady_clock::now();
  if (auto st = nw::sdk::Save(path, file); !st) {
    std::fprintf(stderr, "save: %s\n", st.error().Text().c_str());
    return 1;
  }
  auto end = std::chrono::steady_clock::now();
  struct rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  double bytes = static_cast<double>(std::ftell(f));
  std::fclose(f);
  double secs = std::chrono::duration<double>(end - start).count();
  std::printf("file %.1f MiB, load %.3f s, save %.3f s, round trip %.3f s, %.0f MB/s, peak RSS %.1f MiB (%.2fx file)\n",
              bytes / (1 << 20), std::chrono::duration<double>(loaded - start).count(),
              std::chrono::duration<double>(end - loaded).count(), secs, bytes / secs / 1e6,
              static_cast<double>(ru.ru_maxrss) / 1024.0, static_cast<double>(ru.ru_maxrss) * 1024.0 / bytes);
  return 0;
}
