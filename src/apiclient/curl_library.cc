// libcurl is loaded when the program first needs it, not when it starts.
//
// Linked the usual way, libcurl and the three dozen libraries it brings (TLS,
// HTTP/2, IDN, LDAP, Kerberos) are loaded and relocated before main runs:
// about 18 ms of every start here, more than the whole rest of a run that ends
// at the pull-request gate or only rewrites the state file. So the program
// links none of them; the libcurl functions it calls are defined here and
// forward to the library, which is loaded on the first call. The library is
// the one the build found (its file name comes from the build), so the
// program talks to the same libcurl as before; where that one is missing, the
// names Debian and Ubuntu give the library's two flavours are tried in turn
// (OpenSSL's libcurl.so.4, then GnuTLS's libcurl-gnutls.so.4), so that one
// portable build runs on any of their releases whichever flavour it has.
//
// On Windows the library is the DLL shipped beside the program (libcurl
// with Schannel), looked for only there and in System32: never in the
// current folder or along PATH, where someone else's file could stand in.
//
// When no library can be loaded the process ends with the loader's reasons
// and the code a missing library has always given (127), before any request
// is made.

#include <curl/curl.h>

#include <array>
#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/output.h"
#include "base/platform.h"

#ifndef NW_CURL_LIBRARY
#if defined(_WIN32)
#define NW_CURL_LIBRARY "libcurl.dll"
#else
#define NW_CURL_LIBRARY "libcurl.so.4"
#endif
#endif

namespace {

using FunctionPointer = void (*)();

// Each slot has the type of the function curl.h declares, whatever the
// version (some parameters gained a const over the years).
struct Curl {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_free) free;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_dup) url_dup;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_strerror) url_strerror;
};

// The handle parameter of curl_url_dup and curl_url_get, const or not as
// the headers say.
template <typename F>
struct FirstParameter;
template <typename R, typename A, typename... Rest>
struct FirstParameter<R (*)(A, Rest...)> {
  using type = A;
};
using DupHandle = FirstParameter<decltype(&::curl_url_dup)>::type;
using GetHandle = FirstParameter<decltype(&::curl_url_get)>::type;

[[noreturn]] void CannotLoad(const std::string& why) {
  (void)nw::out::Line(nw::out::Stream::kStderr, nw::Sprintf("fatal: %s\n", why));
  nw::platform::ExitProcess(127);
}

// The build's own library first, then the two flavours by the names their
// packages give them; a name already tried is skipped.
#if defined(_WIN32)
constexpr std::array<const char*, 1> kLibraryNames = {NW_CURL_LIBRARY};
#else
constexpr std::array<const char*, 3> kLibraryNames = {NW_CURL_LIBRARY, "libcurl.so.4", "libcurl-gnutls.so.4"};
#endif

struct Loaded {
  void* handle;
  const char* name;
};

Loaded LoadLibcurl() {
  std::string reasons;
  for (std::size_t i = 0; i < kLibraryNames.size(); ++i) {
    const char* name = kLibraryNames[i];
    bool tried = false;
    for (std::size_t j = 0; j < i; ++j) tried = tried || std::string_view(kLibraryNames[j]) == name;
    if (tried) continue;
    auto library = nw::platform::LoadSharedLibrary(name);
    if (library) return {*library, name};
    if (!reasons.empty()) reasons += "; ";
    reasons += library.error().Text();
  }
  CannotLoad(reasons);
}

template <typename F>
void Bind(const Loaded& library, const char* name, F& slot) {
  void* symbol = nw::platform::SharedLibrarySymbol(library.handle, name);
  if (symbol == nullptr) CannotLoad(nw::Sprintf("%s has no %s", library.name, name));
  slot = reinterpret_cast<F>(symbol);
}

const Curl& Lib() {
  static Curl curl{};
  static std::once_flag once;
  std::call_once(once, [] {
    const Loaded l = LoadLibcurl();
    Bind(l, "curl_global_init", curl.global_init);
    Bind(l, "curl_easy_init", curl.easy_init);
    Bind(l, "curl_easy_cleanup", curl.easy_cleanup);
    Bind(l, "curl_easy_reset", curl.easy_reset);
    Bind(l, "curl_easy_perform", curl.easy_perform);
    Bind(l, "curl_easy_setopt", curl.easy_setopt);
    Bind(l, "curl_easy_getinfo", curl.easy_getinfo);
    Bind(l, "curl_easy_strerror", curl.easy_strerror);
    Bind(l, "curl_slist_append", curl.slist_append);
    Bind(l, "curl_slist_free_all", curl.slist_free_all);
    Bind(l, "curl_free", curl.free);
    Bind(l, "curl_url", curl.url);
    Bind(l, "curl_url_cleanup", curl.url_cleanup);
    Bind(l, "curl_url_dup", curl.url_dup);
    Bind(l, "curl_url_get", curl.url_get);
    Bind(l, "curl_url_set", curl.url_set);
    Bind(l, "curl_url_strerror", curl.url_strerror);
  });
  return curl;
}

}  // namespace

// The names in parentheses keep curl.h's function-like macros of the same
// names from expanding.
extern "C" {

CURLcode(curl_global_init)(long flags) { return Lib().global_init(flags); }
CURL*(curl_easy_init)() { return Lib().easy_init(); }
void(curl_easy_cleanup)(CURL* handle) { Lib().easy_cleanup(handle); }
void(curl_easy_reset)(CURL* handle) { Lib().easy_reset(handle); }
CURLcode(curl_easy_perform)(CURL* handle) { return Lib().easy_perform(handle); }
const char*(curl_easy_strerror)(CURLcode code) { return Lib().easy_strerror(code); }
curl_slist*(curl_slist_append)(curl_slist* list, const char* text) { return Lib().slist_append(list, text); }
void(curl_slist_free_all)(curl_slist* list) { Lib().slist_free_all(list); }
void(curl_free)(void* p) { Lib().free(p); }
CURLU*(curl_url)() { return Lib().url(); }
void(curl_url_cleanup)(CURLU* handle) { Lib().url_cleanup(handle); }
CURLU*(curl_url_dup)(DupHandle handle) { return Lib().url_dup(handle); }
CURLUcode(curl_url_get)(GetHandle handle, CURLUPart what, char** part, unsigned int flags) {
  return Lib().url_get(handle, what, part, flags);
}
CURLUcode(curl_url_set)(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  return Lib().url_set(handle, what, part, flags);
}
const char*(curl_url_strerror)(CURLUcode code) { return Lib().url_strerror(code); }

// curl.h fixes these two as variadic functions whose last named parameter
// is an enum. Its promoted type is the enum's underlying int, so va_start is
// sound here, as in libcurl itself; clang warns about any enum there.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// An option's number tells the type of its one argument, as libcurl reads it.
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
  va_list args;
  va_start(args, option);
  CURLcode rc;
  // NOLINTNEXTLINE(bugprone-branch-clone): curl_off_t is long on some systems only
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = Lib().easy_setopt(handle, option, va_arg(args, long));
  } else if (option >= CURLOPTTYPE_FUNCTIONPOINT && option < CURLOPTTYPE_OFF_T) {
    rc = Lib().easy_setopt(handle, option, va_arg(args, FunctionPointer));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    rc = Lib().easy_setopt(handle, option, va_arg(args, curl_off_t));
  } else {  // object pointers (texts, lists, callbacks' data) and blobs
    rc = Lib().easy_setopt(handle, option, va_arg(args, void*));
  }
  va_end(args);
  return rc;
}

// Every piece of information is written through the one pointer given.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  return Lib().easy_getinfo(handle, info, out);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // extern "C"
