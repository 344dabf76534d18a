#include "base/error.h"

namespace nw {

Error::Error(std::string text) : rep_(std::make_shared<Rep>(Rep{std::move(text), nullptr})) {}

Error Error::Wrap(std::string_view context, const Error& cause) {
  std::string text(context);
  text += ": ";
  text += cause.Text();
  return WithCause(std::move(text), cause);
}

Error Error::WithCause(std::string text, const Error& cause) {
  Error e(std::move(text));
  e.rep_ = std::make_shared<Rep>(Rep{e.rep_->text, std::make_shared<const Error>(cause)});
  return e;
}

bool Error::Is(const Error& target) const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (e->rep_ == target.rep_) return true;
  }
  return false;
}

}  // namespace nw
