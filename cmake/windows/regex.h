// POSIX's regcomp/regexec/regfree for GoogleTest on Windows, on std::regex's
// extended grammar. Without it GoogleTest falls back to a regex of its own
// that knows no bracket expressions or counts ([0-9]{16}), which the tests'
// matchers use. Only what GoogleTest calls is here.
#pragma once

#ifdef __cplusplus
#include <regex>

#define REG_EXTENDED 1
#define REG_NOMATCH 1

struct regex_t {
  std::regex* re;
};
struct regmatch_t {
  long rm_so, rm_eo;
};

inline int regcomp(regex_t* r, const char* pattern, int) {
  try {
    r->re = new std::regex(pattern, std::regex::extended | std::regex::nosubs);
    return 0;
  } catch (const std::regex_error&) {
    r->re = nullptr;
    return 2;
  }
}

inline int regexec(const regex_t* r, const char* text, size_t, regmatch_t*, int) {
  return r->re != nullptr && std::regex_search(text, *r->re) ? 0 : REG_NOMATCH;
}

inline void regfree(regex_t* r) {
  delete r->re;
  r->re = nullptr;
}
#endif
