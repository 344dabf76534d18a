/*
 * Reads a checkout's file in 64 KiB blocks, either whole or for chosen lines with their non-blank
 * neighbours. ReadSourceLines joins blocks into lines and hands each to LineKeeper, which moves
 * through the wanted numbers in ascending order, so lines must arrive in sequence. Reading ends
 * once the last wanted line and the neighbours below it are in.
 */
#include "importer/source_lines.h"

#include <algorithm>
#include <deque>

#include "base/platform.h"

namespace nw::importer {

namespace {

bool Blank(std::string_view line) { return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos; }

// Takes the file's lines one at a time and keeps what `wanted` asks for.
class LineKeeper {
 public:
  // Starting at key 1 skips zero and negative numbers, which would never match and would keep
  // Done() false. The map is held by reference and must outlive the keeper.
  explicit LineKeeper(const std::map<int64_t, int>& wanted) : wanted_(wanted), next_(wanted.lower_bound(1)) {
    for (const auto& [line, context] : wanted) context_ = std::max(context_, context);
  }

  // Whether every line asked for, and its neighbours below, has been seen.
  bool Done() const { return next_ == wanted_.end() && pending_.empty(); }

  // The next line of the file; `cut` when it is longer than what was kept.
  void Take(std::string& text, bool cut) {
    ++number_;
    // On a cut line a final '\r' is a byte from the middle, not part of the line end, so it stays.
    if (!cut && text.ends_with('\r')) text.pop_back();
    const bool blank = Blank(text);
    if (!blank) {
      // Serves earlier lines before this one joins pending_, so that no line becomes its own
      // neighbour below; recent_ is updated last for the same reason above.
      for (Pending& p : pending_) p.line->below.push_back(text);
      std::erase_if(pending_, [](const Pending& p) { return p.line->below.size() >= p.want; });
    }
    if (next_ != wanted_.end() && next_->first == number_) {
      SourceLine& kept = out_[number_];
      kept.text = text;
      const auto want = static_cast<size_t>(std::max(0, next_->second));
      for (auto it = recent_.rbegin(); it != recent_.rend() && kept.above.size() < want; ++it) {
        kept.above.push_back(*it);
      }
      if (want > 0) pending_.push_back({&kept, want});
      ++next_;
    }
    if (!blank && context_ > 0) {
      recent_.push_back(text);
      if (recent_.size() > static_cast<size_t>(context_)) recent_.pop_front();
    }
  }

  std::map<int64_t, SourceLine> Lines() && { return std::move(out_); }

 private:
  struct Pending {
    SourceLine* line;  // in out_, whose elements never move
    size_t want;
  };
  const std::map<int64_t, int>& wanted_;
  std::map<int64_t, int>::const_iterator next_;
  int context_ = 0;
  int64_t number_ = 0;
  std::deque<std::string> recent_;  // the last non-blank lines, newest last
  std::vector<Pending> pending_;
  std::map<int64_t, SourceLine> out_;
};

}  // namespace

std::map<int64_t, SourceLine> ReadSourceLines(const std::string& root, const std::string& path,
                                              const std::map<int64_t, int>& wanted) {
  LineKeeper keeper(wanted);
  if (keeper.Done()) return {};
  auto file = platform::OpenFileBeneath(root, path);
  if (!file) return {};
  std::string line;
  bool cut = false;
  size_t total = 0;
  std::string buf(size_t{1} << 16, '\0');
  for (;;) {
    auto n = file->Read(buf.data(), buf.size());
    if (!n) return std::move(keeper).Lines();
    if (*n == 0) break;
    total += *n;
    if (total > kMaxSourceBytes) return std::move(keeper).Lines();
    std::string_view chunk(buf.data(), *n);
    while (!chunk.empty()) {
      const size_t nl = chunk.find('\n');
      std::string_view part = chunk.substr(0, nl);
      // `line` never grows past kMaxLineBytes, so this cannot wrap. A line spanning blocks keeps
      // both its text and `cut` until its newline arrives.
      const size_t room = kMaxLineBytes - line.size();
      if (part.size() > room) cut = true;
      line.append(part.substr(0, room));
      if (nl == std::string_view::npos) break;
      keeper.Take(line, cut);
      if (keeper.Done()) return std::move(keeper).Lines();
      line.clear();
      cut = false;
      chunk.remove_prefix(nl + 1);
    }
  }
  // Takes a last line without a newline; after a final newline `line` is empty and no extra line
  // is counted.
  if (!line.empty()) keeper.Take(line, cut);
  return std::move(keeper).Lines();
}

std::optional<std::string> ReadSourceFile(const std::string& root, const std::string& path) {
  auto file = platform::OpenFileBeneath(root, path);
  if (!file) return std::nullopt;
  std::string text;
  std::string buf(size_t{1} << 16, '\0');
  for (;;) {
    auto n = file->Read(buf.data(), buf.size());
    // Comparing with the room left avoids overflow, and a file of exactly kMaxSourceBytes still
    // passes.
    if (!n || *n > kMaxSourceBytes - text.size()) return std::nullopt;
    if (*n == 0) return text;
    text.append(buf.data(), *n);
  }
}

}  // namespace nw::importer
