#include "platform/base/qtext.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace quillo;

TEST(GbkText, RoundTripsChineseThroughUtf8AndQString) {
  const std::string song = "\xCB\xCE\xCC\xE5";  // 宋体 in GBK
  EXPECT_EQ(GbkToUtf8(song), "宋体");
  EXPECT_EQ(Utf8ToGbk("宋体"), song);
  EXPECT_EQ(ToQ(song), QString::fromUtf8("宋体"));
  EXPECT_EQ(FromQ(QString::fromUtf8("条码")), Utf8ToGbk("条码"));
  // The yuan sign and CJK punctuation used by the formatters.
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk("￥折年月日")), "￥折年月日");
}

TEST(GbkText, BadBytesAreReplacedNotFatal) {
  EXPECT_EQ(GbkToUtf8("a\xFF"), "a\xEF\xBF\xBD");
  EXPECT_EQ(GbkToUtf8("\xCB"), "\xEF\xBF\xBD");  // truncated double-byte character
  EXPECT_EQ(Utf8ToGbk("x\xF0\x9F\x98\x80y"), "x?y");  // emoji has no GBK form
}

// The conversion handles are kept per thread: a truncated character leaves no
// state behind for the next text, and threads converting at once do not mix
// their texts.
TEST(GbkText, KeptHandlesStartEveryTextAfreshInEveryThread) {
  const std::string song = "\xCB\xCE\xCC\xE5";  // 宋体
  EXPECT_EQ(GbkToUtf8("\xCB"), "\xEF\xBF\xBD");
  EXPECT_EQ(GbkToUtf8(song), "宋体");
  EXPECT_EQ(Utf8ToGbk("\xE5\xAE"), "?");  // truncated UTF-8
  EXPECT_EQ(Utf8ToGbk("宋体"), song);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const std::string utf8 = "条码" + std::to_string(t * 10000 + i);
        if (GbkToUtf8(Utf8ToGbk(utf8)) != utf8) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(GbkText, UpperCaseLeavesTrailBytesAlone) {
  // 0x81 0x5C and 0x81 0x61..0x7A are double-byte characters whose trail bytes
  // look like '\\' and ASCII lower-case letters.
  const std::string mixed = std::string("ab\x81\x5C") + "\x81\x61" + "\x95\x7A" + "z";
  EXPECT_EQ(UpperAscii(mixed), std::string("AB\x81\x5C") + "\x81\x61" + "\x95\x7A" + "Z");
  // A lone lead byte at the end is one single-byte character.
  EXPECT_EQ(UpperAscii("a\x81"), "A\x81");
  EXPECT_EQ(GbkCharCount(mixed), 6u);
  EXPECT_TRUE(SameTextAscii("Quillo.TAG", "quillo.tag"));
  EXPECT_FALSE(SameTextAscii("\x81\x61", "\x81\x41"));
}

TEST(Streams, MemoryAndFileStreamsReadWriteSeek) {
  TMemoryStream m;
  m.Write(std::string("hello"));
  EXPECT_EQ(m.Position(), 5);
  m.SetPosition(1);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 4u);
  EXPECT_STREQ(buf, "ello");
  EXPECT_EQ(m.Read(buf, 8), 0u);
  EXPECT_THROW(m.ReadBuffer(buf, 1), TStreamError);
  m.SetPosition(10);  // beyond the end; writing there fills the gap
  m.Write(std::string("!"));
  EXPECT_EQ(m.Size(), 11);
  EXPECT_EQ(m.ReadString(1000), "");  // at the end: nothing, no huge allocation

  const std::string path = std::string(getenv("HOME")) + "/s.bin";
  SaveFileAtomically(path, std::string("abc\r\n\0x\0", 8));
  EXPECT_EQ(LoadFile(path).size(), 8u);
  TFileStream f(path, TFileMode::fmOpenRead);
  EXPECT_EQ(f.Size(), 8);
  f.Seek(-2, TSeekOrigin::soEnd);
  EXPECT_EQ(f.ReadString(5), std::string("x\0", 2));
  EXPECT_THROW(TFileStream(path + ".missing", TFileMode::fmOpenRead), TStreamError);
}
