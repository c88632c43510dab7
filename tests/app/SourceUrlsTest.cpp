/*
 * Checks how source names are sorted into usable paths and refused ones. SourceNamesFrom turns
 * file addresses into decoded local paths, passes plain paths through untouched, and returns other
 * addresses as they were given, in Refused.
 */
#include "app/SourceUrls.h"

#include <gtest/gtest.h>

namespace marvo {
namespace {

TEST(SourceUrls, FileAddressesBecomeDecodedPathsAndOtherAddressesAreRefused) {
  struct TCase {
    const char *Name;
    const char *Path;  // nullptr: refused
  };
  // The scheme is matched in either case, and the host may be empty or localhost. An encoded NUL
  // is refused because it would cut the path short in system calls.
  const TCase cases[] = {
      {"file:///home/me/clip.webm", "/home/me/clip.webm"},
      {"file:///home/me/My%20clip%20%E5%AE%B6.mkv", "/home/me/My clip 家.mkv"},
      {"FILE:///tmp/a.mp4", "/tmp/a.mp4"},
      {"file://localhost/tmp/a%2Bb.mp4", "/tmp/a+b.mp4"},
      {"file:/tmp/one%slash.mp4", "/tmp/one%slash.mp4"},  // a lone "%" is no escape
      {"file:///tmp/100%25.mp4", "/tmp/100%.mp4"},
      {"file:///tmp/a.mp4#t=10", "/tmp/a.mp4"},
      {"file://otherhost/share/a.mp4", nullptr},
      {"file:///tmp/bad%00name.mp4", nullptr},
      {"file:relative.mp4", nullptr},
      {"https://example.org/clip.mp4", nullptr},
      {"smb://server/share/clip.mp4", nullptr},
  };
  for (const TCase &c : cases) {
    const TSourceNames names = SourceNamesFrom({c.Name});
    if (c.Path) {
      EXPECT_EQ(names.Paths, std::vector<std::string>{c.Path}) << c.Name;
      EXPECT_TRUE(names.Refused.empty()) << c.Name;
    } else {
      EXPECT_TRUE(names.Paths.empty()) << c.Name;
      EXPECT_EQ(names.Refused, std::vector<std::string>{c.Name}) << c.Name;
    }
  }
}

TEST(SourceUrls, PlainPathsStayAsTheyAreAndInOrder) {
  // "%20" is decoded only in an address, since a plain file name may really contain it. A colon
  // after a slash starts no scheme, and the decoded address keeps its place among the paths.
  const TSourceNames names =
      SourceNamesFrom({"/tmp/a%20b.mp4", "relative/clip.mkv", "file:///tmp/c.mp4", "C", "-", "/tmp/x:y.mp4"});
  EXPECT_EQ(names.Paths,
            (std::vector<std::string>{"/tmp/a%20b.mp4", "relative/clip.mkv", "/tmp/c.mp4", "C", "-", "/tmp/x:y.mp4"}));
  EXPECT_TRUE(names.Refused.empty());
  EXPECT_TRUE(IsUrlName("file:///x"));
  EXPECT_FALSE(IsUrlName("/file:/x"));
  EXPECT_FALSE(IsUrlName("c:clip.mp4")) << "one letter is no scheme";
}

}  // namespace
}  // namespace marvo
