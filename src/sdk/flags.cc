#include "sdk/flags.h"

#include <algorithm>
#include <optional>

#include "base/format.h"

namespace nw::sdk {

namespace {

// The boolean value forms the command line accepts.
std::optional<bool> ParseBool(std::string_view s) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "true", "TRUE", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "false", "FALSE", "False"};
  for (auto t : kTrue)
    if (s == t) return true;
  for (auto f : kFalse)
    if (s == f) return false;
  return std::nullopt;
}

// The usage text is best effort: a failed write is reported nowhere.
void Emit(log::Sink& w, std::string_view bytes) { (void)w.Write(bytes); }

}  // namespace

FlagSet::FlagSet(std::string program, std::shared_ptr<log::Sink> output)
    : program_(std::move(program)), output_(std::move(output)) {}

void FlagSet::Bool(bool* target, std::string name, bool def, std::string usage) {
  *target = def;
  flags_.push_back(Flag{std::move(name), std::move(usage), def ? "true" : "false", target, nullptr});
}

void FlagSet::String(std::string* target, std::string name, std::string def, std::string usage) {
  *target = def;
  // The line above copies def to the target before it is moved from here; in the other order the
  // target would receive a moved-from string.
  flags_.push_back(Flag{std::move(name), std::move(usage), std::move(def), nullptr, target});
}

const FlagSet::Flag* FlagSet::find(std::string_view name) const {
  for (const Flag& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

void FlagSet::Usage() {
  Emit(*output_, Sprintf("Usage of %s:\n", program_));
  std::vector<const Flag*> sorted;
  for (const Flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  for (const Flag* f : sorted) {
    std::string entry = "  -" + f->name;
    if (f->textTarget != nullptr) entry += " string";
    entry += "\n    \t";
    for (char c : f->usage) {
      entry += c;
      if (c == '\n') entry += "    \t";  // keep continuation lines indented
    }
    // Boolean defaults are not shown, nor is an empty text default. %q quotes the others and
    // escapes quotes inside them.
    if (f->textTarget != nullptr && !f->def.empty()) entry += Sprintf(" (default %q)", f->def);
    entry += '\n';
    Emit(*output_, entry);  // one piece per entry: the help writer relies on it
  }
}

FlagSet::Step FlagSet::fail(std::string message) {
  message += '\n';
  Emit(*output_, message);
  Usage();
  return Step::kError;
}

FlagSet::Step FlagSet::parseOne() {
  if (rest_.empty()) return Step::kDone;
  const std::string& s = rest_.front();
  if (s.size() < 2 || s[0] != '-') return Step::kDone;
  size_t dashes = 1;
  if (s[1] == '-') {
    dashes = 2;
    if (s.size() == 2) {  // "--" ends the flags and is consumed
      rest_.erase(rest_.begin());
      return Step::kDone;
    }
  }
  std::string name = s.substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return fail(Sprintf("bad flag syntax: %s", s));
  }
  rest_.erase(rest_.begin());

  std::optional<std::string> value;
  if (size_t eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
  }

  const Flag* flag = find(name);
  if (flag == nullptr) {
    if (name == "help" || name == "h") {
      Usage();
      return Step::kHelp;
    }
    return fail(Sprintf("flag provided but not defined: -%s", name));
  }

  // Taken as a flag, and the last argument unless its value follows it.
  endedOnFlag_ = rest_.empty();
  if (flag->boolTarget != nullptr) {
    if (!value) {
      *flag->boolTarget = true;
      return Step::kParsed;
    }
    auto b = ParseBool(*value);
    if (!b) return fail(Sprintf("invalid boolean value %q for -%s: parse error", *value, name));
    *flag->boolTarget = *b;
    return Step::kParsed;
  }

  if (!value) {
    if (rest_.empty()) return fail(Sprintf("flag needs an argument: -%s", name));
    value = rest_.front();
    rest_.erase(rest_.begin());
  }
  *flag->textTarget = *value;
  return Step::kParsed;
}

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& arguments) {
  rest_ = arguments;
  endedOnFlag_ = false;
  for (;;) {
    switch (parseOne()) {
      case Step::kParsed: continue;
      case Step::kDone: return Outcome::kOk;
      case Step::kHelp: return Outcome::kHelp;
      case Step::kError: return Outcome::kError;
    }
  }
}

}  // namespace nw::sdk
