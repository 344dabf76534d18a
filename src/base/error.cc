/*
 * Builds each error as an immutable shared node whose address is its identity, and answers
 * questions about it by walking from that node inwards through its causes, so copies and wraps
 * both still match the original.
 */
#include "base/error.h"

namespace nw {

Error::Error(std::string text) : rep_(std::make_shared<Rep>(Rep{std::move(text), nullptr, 0, nullptr})) {}

Error Error::Wrap(std::string_view context, const Error& cause) {
  std::string text(context);
  text += ": ";
  text += cause.Text();
  return WithCause(std::move(text), cause);
}

Error Error::WithCause(std::string text, const Error& cause) {
  Error e(std::move(text));
  e.rep_ = std::make_shared<Rep>(Rep{e.rep_->text, std::make_shared<const Error>(cause), 0, nullptr});
  return e;
}

Error Error::WithCode(const Error& err, int code, std::shared_ptr<const ErrorDetail> detail) {
  Error e = WithCause(err.Text(), err);
  e.rep_ = std::make_shared<Rep>(Rep{e.rep_->text, e.rep_->cause, code, std::move(detail)});
  return e;
}

int Error::Code() const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (e->rep_->code != 0) return e->rep_->code;
  }
  return 0;
}

const ErrorDetail* Error::Detail() const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    // Searched apart from the code, so the two may come from different levels: code 422 without a
    // detail, wrapped around 404 with one, gives 422 and the inner detail.
    if (e->rep_->detail) return e->rep_->detail.get();
  }
  return nullptr;
}

bool Error::Is(const Error& target) const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (e->rep_ == target.rep_) return true;
  }
  return false;
}

}  // namespace nw
