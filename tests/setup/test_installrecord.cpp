// Reading the installation record: one line per file, "<digest> <path>",
// read in one pass; malformed lines are passed over, and a later line of a
// path replaces the earlier one in its place.
#include <gtest/gtest.h>

#include "setup/Installrecord.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

using TLines = std::vector<std::pair<std::string, std::string>>;  // (digest, path)

TLines LinesOf(const TInstallRecord& r) {
  TLines out;
  for (const TRecordLine& l : r.Lines) out.emplace_back(l.Digest, l.Path);
  return out;
}

}  // namespace

TEST(InstallRecord, ParsesLinesAndPassesOverMalformedOnes) {
  const struct {
    const char* what;
    std::string text;
    TLines lines;
  } cases[] = {
      {"CR LF lines", "aa /i/Quillo\r\n* /i/Quillo.ini\r\n", {{"aa", "/i/Quillo"}, {"*", "/i/Quillo.ini"}}},
      {"the last line without a line break", "aa /i/a\nbb /i/b", {{"aa", "/i/a"}, {"bb", "/i/b"}}},
      {"the first blank ends the digest; the path keeps its blanks", "aa /i/my labels/a b.tag\n",
       {{"aa", "/i/my labels/a b.tag"}}},
      {"a later line of a path replaces the earlier one where it stood", "aa /i/a\nbb /i/b\ncc /i/a\n",
       {{"cc", "/i/a"}, {"bb", "/i/b"}}},
      {"no blank, a leading blank, nothing after the blank, empty lines", "aa\n /i/x\naa \n\n\r\nbb /i/b\n",
       {{"bb", "/i/b"}}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(LinesOf(TInstallRecord::Parse(c.text)), c.lines) << c.what;
}

TEST(InstallRecord, ReadsBackWhatItWrites) {
  TInstallRecord r;
  for (int i = 0; i < 1000; ++i) r.Set(G("/安装/标签") + std::to_string(i % 700) + ".tag", std::to_string(i));
  ASSERT_EQ(r.Lines.size(), 700u);
  EXPECT_EQ(LinesOf(TInstallRecord::Parse(r.Text())), LinesOf(r));
  EXPECT_EQ(r.DigestOf(G("/安装/标签5.tag")), "705");
}
