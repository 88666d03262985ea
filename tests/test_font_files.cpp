// The desktop opens its two faces where Debian puts them, without asking
// fontconfig: they must be the very files fontconfig would have named, so
// that the same glyphs come out.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/font.h"
#include "text/font_files.h"

namespace {

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The file fontconfig matches for `pattern` (through fc-match).
std::string FontconfigFile(const std::string& pattern) {
  const std::string command = "fc-match -f '%{file}' '" + pattern + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

TEST(FontFiles, BothFacesAreTheFilesFontconfigNamesOpenedWithoutIt) {
  std::string problem;
  ASSERT_TRUE(FontsOpen() || OpenFonts(problem)) << problem;
  const FontFiles files = OpenedFontFiles();
  EXPECT_FALSE(files.foundByFontconfig) << "the Debian font packages are installed (scripts/setup.sh)";
  struct Case {
    std::string pattern, opened;
  };
  for (const Case& c : {Case{"IPAGothic:lang=ja", files.text}, Case{"IPAMincho:lang=ja", files.serif}}) {
    SCOPED_TRACE(c.pattern);
    const std::string named = FontconfigFile(c.pattern);
    ASSERT_FALSE(named.empty()) << "fc-match names a file";
    EXPECT_EQ(RealPath(c.opened), RealPath(named)) << c.opened << " against " << named;
  }
}

}  // namespace
