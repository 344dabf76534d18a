#include "importer/uri.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>

#include "base/format.h"

namespace nw::importer {
namespace {

// Has no trailing slash; code that needs one adds it.
constexpr std::string_view kRoot = "/home/runner/work/widgets/widgets";

// Each row pairs a URI with the path expected under kRoot, or std::nullopt when it must be
// refused. The widgets-old row shares the root's text as a prefix but is a sibling directory, so
// it guards the check for a slash after the root.
TEST(UriTest, RepoRelativePathCases) {
  struct Case {
    std::string_view uri;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"src/a.js", "src/a.js"},
      {"./src//a.js", "src/a.js"},
      {"src/lib/../a.js", "src/a.js"},
      {"src\\win\\a.cs", "src/win/a.cs"},
      {"src/my%20file%2Bx.js", "src/my file+x.js"},
      {"src/100%.js", "src/100%.js"},  // not an escape: kept
      {"src/a%2.js", "src/a%2.js"},
      {"src/a.js?x=1#L3", "src/a.js"},
      {"file:///home/runner/work/widgets/widgets/src/a.js", "src/a.js"},
      {"file://localhost/home/runner/work/widgets/widgets/src/a.js", "src/a.js"},
      {"file:/home/runner/work/widgets/widgets/src/a.js", "src/a.js"},
      {"FILE:///home/runner/work/widgets/widgets/src/a%20b.js", "src/a b.js"},
      {"/home/runner/work/widgets/widgets/src/a.js", "src/a.js"},
      {"file:///home/runner/work/widgets/widgets", std::nullopt},  // the root itself
      {"file:///home/runner/work/widgets/widgets-old/a.js", std::nullopt},
      {"file:///home/runner/work/widgets/widgets/../secret", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"file://buildhost/home/runner/work/widgets/widgets/a.js", std::nullopt},
      {"https://example.com/src/a.js", std::nullopt},
      {"../outside.js", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RepoRelativePath(c.uri, kRoot), c.want) << c.uri;
  }
  // With "/" as the root every absolute path is inside, which takes a branch of its own.
  EXPECT_EQ(RepoRelativePath("file:///src/a.js", "/"), "src/a.js");
  // A trailing slash on the root must make no difference.
  EXPECT_EQ(RepoRelativePath("file:///home/runner/work/widgets/widgets/a.js", std::string(kRoot) + "/"), "a.js");
}

// A checkout on Windows: the root as Windows writes it (a drive letter,
// backslashes), the scanner's locations as file: URIs, bare paths with
// either separator, in any case of the drive and folders.
TEST(UriTest, RepoRelativePathOnADriveLetter) {
  struct Case {
    std::string_view uri;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"file:///C:/a/widgets/src/a.cs", "src/a.cs"},
      {"file:///c:/A/Widgets/src/a.cs", "src/a.cs"},
      {"file://localhost/C:/a/widgets/src/a.cs", "src/a.cs"},
      {"file:/C:/a/widgets/src/a.cs", "src/a.cs"},
      {"file:///C:/a/widgets/src%5Cwin%5Ca.cs", "src/win/a.cs"},
      {"file:///C%3A/a/widgets/src/a.cs", "src/a.cs"},
      {"file:///C:/a/widgets/src/My%20File.cs", "src/My File.cs"},
      {"C:\\a\\widgets\\src\\a.cs", "src/a.cs"},
      {"C:/a/widgets/src/a.cs", "src/a.cs"},
      {"src\\a.cs", "src/a.cs"},
      {"file:///C:/a/widgets", std::nullopt},  // the root itself
      {"file:///C:/a/widgets-old/a.cs", std::nullopt},
      {"file:///C:/a/widgets/../secret.cs", std::nullopt},
      {"file:///D:/a/widgets/src/a.cs", std::nullopt},
      {"D:\\a\\widgets\\src\\a.cs", std::nullopt},
      {"file:///a/widgets/src/a.cs", "src/a.cs"},  // no drive: the checkout's
      {"/a/widgets/src/a.cs", "src/a.cs"},
      {"\\a\\widgets\\src\\a.cs", "src/a.cs"},
      {"file:///b/widgets/src/a.cs", std::nullopt},
      {"file://buildhost/C:/a/widgets/src/a.cs", std::nullopt},
  };
  for (std::string_view root : {"C:\\a\\widgets", "C:/a/widgets/", "c:\\A\\WIDGETS\\"}) {
    for (const Case& c : cases) {
      EXPECT_EQ(RepoRelativePath(c.uri, root), c.want) << c.uri << " in " << root;
    }
  }
  // A drive's root as the checkout.
  EXPECT_EQ(RepoRelativePath("file:///C:/src/a.cs", "C:\\"), "src/a.cs");
  // A drive-letter path under a POSIX root names no file of the checkout.
  EXPECT_EQ(RepoRelativePath("C:\\a\\widgets\\src\\a.cs", kRoot), std::nullopt);
}

// The default index of -1 stands for "no index", since JoinedURI only looks up values from 0
// upwards.
sarif::ArtifactLocation Loc(std::optional<std::string> uri, std::string base = "", int64_t index = -1) {
  sarif::ArtifactLocation l;
  l.Uri = std::move(uri);
  l.UriBaseId = std::move(base);
  l.Index = index;
  return l;
}

TEST(UriTest, JoinedURIFollowsTheChainOfBases) {
  sarif::Run run;
  run.OriginalUriBaseIds["REPO"] = Loc("file:///home/runner/work/widgets/widgets/");
  run.OriginalUriBaseIds["SRC"] = Loc("src/", "REPO");
  run.OriginalUriBaseIds["HIDDEN"] = Loc(std::nullopt);  // left out, e.g. to hide a user name
  run.OriginalUriBaseIds["LOOP1"] = Loc("a/", "LOOP2");
  run.OriginalUriBaseIds["LOOP2"] = Loc("b/", "LOOP1");
  // Two artifacts, but only the first gets a location: index 1 then tests an artifact without one,
  // and index 7 tests the range check, both with the same error text.
  run.Artifacts.resize(2);
  run.Artifacts[0].Location = Loc("lib/x.c", "SRC");

  struct Case {
    sarif::ArtifactLocation loc;
    std::string want;
  };
  // The last row has neither a URI nor a base of its own, so both come from artifact 0: "lib/x.c"
  // under SRC, which itself lies under REPO.
  const Case cases[] = {
      {Loc("a.c", "SRC"), "file:///home/runner/work/widgets/widgets/src/a.c"},
      {Loc("a.c", "REPO"), "file:///home/runner/work/widgets/widgets/a.c"},
      {Loc("a.c", "HIDDEN"), "a.c"},
      {Loc("a.c", "%SRCROOT%"), "a.c"},  // a base the run does not define
      {Loc("a.c"), "a.c"},
      {Loc("file:///elsewhere/a.c", "SRC"), "file:///elsewhere/a.c"},
      {Loc(std::nullopt, "", 0), "file:///home/runner/work/widgets/widgets/src/lib/x.c"},
  };
  for (const Case& c : cases) {
    auto got = JoinedURI(c.loc, run);
    ASSERT_TRUE(got) << c.want << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }

  const std::pair<sarif::ArtifactLocation, std::string_view> errors[] = {
      {Loc("a.c", "LOOP1"), "uriBaseId \"LOOP1\" leads back to itself through originalUriBaseIds"},
      {Loc(std::nullopt, "", 1), "index 1 names no artifact with a uri in run.artifacts"},
      {Loc(std::nullopt, "", 7), "index 7 names no artifact with a uri in run.artifacts"},
      {Loc(std::nullopt), "an artifact location needs \"uri\" or \"index\""},
  };
  for (const auto& [loc, want] : errors) {
    auto got = JoinedURI(loc, run);
    ASSERT_FALSE(got) << want;
    EXPECT_EQ(got.error().Text(), want);
  }
}

// A chain of bases is walked without recursion: its length is bounded, so a
// long one is an error rather than a stack overflow, and a loop of any
// length is found.
TEST(UriTest, LongChainsOfBases) {
  auto chain = [](size_t links, bool loop) {
    sarif::Run run;
    for (size_t i = 0; i < links; ++i) {
      const bool last = i + 1 == links;
      run.OriginalUriBaseIds[Sprintf("B%d", i)] = Loc("d/", last ? (loop ? "B0" : "") : Sprintf("B%d", i + 1));
    }
    return run;
  };
  struct Case {
    size_t links;
    bool loop;
    std::string want;
  };
  std::string deepest;
  for (size_t i = 0; i < kMaxBaseChain; ++i) deepest += "d/";
  const Case cases[] = {
      {kMaxBaseChain, false, deepest + "a.c"},
      {kMaxBaseChain + 1, false,
       Sprintf("uriBaseId \"B0\": the chain of originalUriBaseIds is longer than %d links", kMaxBaseChain)},
      {50000, false,
       Sprintf("uriBaseId \"B0\": the chain of originalUriBaseIds is longer than %d links", kMaxBaseChain)},
      {kMaxBaseChain, true, "uriBaseId \"B0\" leads back to itself through originalUriBaseIds"},
      {50000, true,
       Sprintf("uriBaseId \"B0\": the chain of originalUriBaseIds is longer than %d links", kMaxBaseChain)},
  };
  for (const Case& c : cases) {
    auto got = JoinedURI(Loc("a.c", "B0"), chain(c.links, c.loop));
    EXPECT_EQ(got ? *got : got.error().Text(), c.want) << c.links << (c.loop ? " links in a loop" : " links");
  }
}

// Any repository path, percent-encoded in any way and joined to a file: base
// at the scanner's root, comes back as the same path.
TEST(UriTest, PropertyEncodedPathsComeBackUnchanged) {
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937 rng(20240516);
  // Holds characters that mean something in a URI, a control byte and the two bytes of a UTF-8
  // letter, which are drawn singly and so may form invalid UTF-8. Slash and backslash are left out
  // because both split segments, and there is no colon that could make a relative path look like
  // it has a scheme.
  const std::string alphabet = "abcXYZ019 -_.+%#?&=~()[]{}'\"\x01\xc3\xa9";
  for (int round = 0; round < 2000; ++round) {
    std::string path;
    int segments = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < segments; ++s) {
      std::string seg;
      int len = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < len; ++i) seg += alphabet[rng() % alphabet.size()];
      // A segment of only one or two dots would be normalised away, and the path could not come
      // back unchanged.
      if (seg == "." || seg == "..") seg += "x";
      if (!path.empty()) path += '/';
      path += seg;
    }
    // Unreserved bytes may stay as they are; everything else must be escaped,
    // and the encoder may escape any byte it likes.
    std::string encoded;
    // Taken as unsigned char because std::isalnum is undefined for negative values and `c >> 4`
    // indexes the digit table.
    for (unsigned char c : path) {
      bool unreserved = std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
      if (!unreserved || rng() % 4 == 0) {
        // The high digit is upper case and the low one lower case, so decoding must accept both:
        // 0xC3 becomes "%C3" and "+" (0x2B) becomes "%2b". A slash may be escaped too, which works
        // only because decoding comes before splitting.
        encoded += Sprintf("%%%s", std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789abcdef"[c & 15]);
      } else {
        encoded += static_cast<char>(c);
      }
    }
    sarif::Run run;
    run.OriginalUriBaseIds["SRCROOT"] = Loc("file://" + std::string(kRoot) + "/");
    auto joined = JoinedURI(Loc(encoded, "SRCROOT"), run);
    ASSERT_TRUE(joined);
    EXPECT_EQ(RepoRelativePath(*joined, kRoot), path) << encoded;
    // The same text without a base must give the same path, read as relative to the repository.
    EXPECT_EQ(RepoRelativePath(encoded, kRoot), path) << encoded;
  }
}

}  // namespace
}  // namespace nw::importer
