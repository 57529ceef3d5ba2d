// The archive writer of the installation medium: what it writes comes back
// byte for byte through the installer's own reader, and what that reader
// cannot carry is refused before anything is written.
#include <gtest/gtest.h>

#include <map>

#include "setup/Pak.h"
#include "setup/Digest.h"
#include "setup/Pakcheck.h"
#include "setup/Pakwrite.h"
#include "setuphelpers.h"

using namespace setuptest;

TEST(PakWriter, RoundTripsThroughTheInstallersReader) {
  TTempDir tmp;
  // 59 double-byte characters and one letter: 119 bytes, the longest name.
  std::string longest;
  for (int i = 0; i < 59; ++i) longest += "标";
  longest += "x";
  ASSERT_EQ(G(longest).size(), 119u);
  const std::map<std::string, std::string> files = {
      {"Quillo", std::string("\x7f" "ELF\2\1\1", 7) + Bytes(150000, 1)},  // several chunks, made executable
      {"help.hlp", "Topic=1\r\n"},
      {"工作卡.tag", Bytes(10000, 2)},  // exactly one reader chunk
      {"名片1.tag", std::string(1, '\0')},  // one byte, a NUL
      {"a..b", "dots inside a name"},
      {longest, "longest name"},
  };
  std::vector<TPakSource> entries;
  for (const auto& [name, data] : files) {
    WriteFile(tmp.Path() / "src" / name, data);
    entries.push_back({G(name), (tmp.Path() / "src" / name).string()});
  }
  WritePak(tmp.Str("out.pak"), entries);

  // The digest list first, then the entries; no header, no end entry.
  std::vector<std::pair<std::string, std::string>> digests;
  for (const auto& [name, data] : files) digests.emplace_back(G(name), DigestOf(data));
  size_t expected = kPakHeaderBytes + DigestListText(digests).size();
  for (const auto& [name, data] : files) expected += kPakHeaderBytes + data.size();
  EXPECT_EQ(fs::file_size(tmp.Path() / "out.pak"), expected);
  TPakContents contents;
  TFileStream written(tmp.Str("out.pak"), TFileMode::fmOpenRead);
  EXPECT_EQ(CheckPak(written, 0, static_cast<int64_t>(expected), contents), "");
  EXPECT_TRUE(contents.HasDigestList);
  EXPECT_EQ(contents.Items.size(), files.size());
  fs::create_directories(tmp.Path() / "dest");
  TPakExtractor reader;
  ASSERT_EQ(reader.ExtractPak(tmp.Gbk("out.pak"), tmp.Gbk("dest")), TPakResult::Extracted);
  EXPECT_EQ(FilesBelow(tmp.Path() / "dest"), files);
  EXPECT_EQ(ModeOf(tmp.Path() / "dest" / "Quillo"), 0755u);

  // An archive inside an archive: both levels come back.
  WritePak(tmp.Str("inner.pak"), {{"IDAPI.CFG", (tmp.Path() / "src" / "help.hlp").string()}});
  WritePak(tmp.Str("outer.pak"), {{"BDE.pak", tmp.Str("inner.pak")}});
  fs::create_directories(tmp.Path() / "o");
  ASSERT_EQ(reader.ExtractPak(tmp.Gbk("outer.pak"), tmp.Gbk("o")), TPakResult::Extracted);
  ASSERT_EQ(reader.ExtractPak(tmp.Gbk("o/BDE.pak"), tmp.Gbk("o")), TPakResult::Extracted);
  EXPECT_EQ(ReadFile(tmp.Path() / "o" / "IDAPI.CFG"), "Topic=1\r\n");
}

TEST(PakWriter, RefusesWhatTheReaderCannotCarry) {
  TTempDir tmp;
  WriteFile(tmp.Path() / "ok.txt", "fine");
  WriteFile(tmp.Path() / "empty.txt", "");
  fs::create_directories(tmp.Path() / "folder");
  fs::create_symlink(tmp.Path() / "folder", tmp.Path() / "folderlink");
  std::string over;
  for (int i = 0; i < 60; ++i) over += "标";  // 120 bytes
  const std::string ok = tmp.Str("ok.txt");
  struct Case {
    const char* why;
    std::vector<TPakSource> entries;
  };
  const Case cases[] = {
      {"a name of 120 GBK bytes", {{G(over), ok}}},
      {"an empty file: its 0 size would end the archive", {{"ok.txt", ok}, {"empty.txt", tmp.Str("empty.txt")}}},
      {"a folder", {{"folder", tmp.Str("folder")}}},
      {"a link to a folder", {{"folder", tmp.Str("folderlink")}}},
      {"a missing file", {{"gone", tmp.Str("gone.txt")}}},
      {"an empty name", {{"", ok}}},
      {"a name in a folder: the installer creates none", {{"sub/ok.txt", ok}}},
      {"a name in a folder with a backslash", {{"sub\\ok.txt", ok}}},
      {"the parent folder", {{"..", ok}}},
      {"the folder itself", {{".", ok}}},
      {"bytes that are not GBK", {{"bad\x81", ok}}},
      {"a name given twice", {{"ok.txt", ok}, {"ok.txt", ok}}},
      {"the digest list's own name", {{"pak.sha256", ok}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_THROW(WritePak(tmp.Str("out.pak"), c.entries), EPakWrite);
    EXPECT_FALSE(Exists(tmp.Path() / "out.pak"));  // nothing is left behind
  }
  // An archive already there is kept when a new one is refused.
  WritePak(tmp.Str("out.pak"), {{"ok.txt", ok}});
  const std::string before = ReadFile(tmp.Path() / "out.pak");
  EXPECT_THROW(WritePak(tmp.Str("out.pak"), {{"empty.txt", tmp.Str("empty.txt")}}), EPakWrite);
  EXPECT_EQ(ReadFile(tmp.Path() / "out.pak"), before);
  int leftovers = 0;
  for (const auto& e : fs::directory_iterator(tmp.Path()))
    if (e.path().filename().string().find(".~tmp") != std::string::npos) ++leftovers;
  EXPECT_EQ(leftovers, 0);
}
