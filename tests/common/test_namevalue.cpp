#include "common/namevalue.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace quillo;

namespace {

// One step of a reader: a Name=Value pair, or (raw = true) a direct read of
// value.size() bytes from the same stream, as a picture's data is read.
struct Step {
  std::string name, value;
  bool raw = false;
};

Step Raw(std::string bytes) { return Step{"", std::move(bytes), true}; }

// Counts the writes a stream receives.
class CountingStream : public TMemoryStream {
 public:
  using TMemoryStream::Write;
  void Write(const void* buffer, size_t count) override {
    ++writes;
    TMemoryStream::Write(buffer, count);
  }
  int writes = 0;
};

}  // namespace

TEST(NameValue, ReadsLinesByTheLineRules) {
  const std::string song = G("宋体"), font = G("字体");
  const struct {
    const char* what;
    std::string input;
    std::vector<Step> steps;
  } cases[] = {
      {"two lines", "TagWidth=90\r\nTagRows=2\r\n", {{"TagWidth", "90"}, {"TagRows", "2"}}},
      {"= inside a value", "a=b=c\r\n", {{"a", "b=c"}}},
      {"name only, CR LF", "abc\r\nx=1\r\n", {{"abc", ""}, {"x", "1"}}},
      {"name only, LF alone", "abc\nx=1\r\n", {{"abc", "x=1"}}},
      {"empty name", "=abc\r\n", {{"abc", ""}}},
      {"blank lines first", "\r\n\r\nTagWidth=90\r\n", {{"TagWidth", "90"}}},
      {"leading blank belongs to the name", " TagWidth=90\r\n", {{" TagWidth", "90"}}},
      {"blanks kept, CR inside a value dropped", "v= x\ry \r\n", {{"v", " xy "}}},
      {"CR-only line ends", "a=1\rb=2\rc=3", {{"a", "1b=2c=3"}}},
      {"last line without CR LF", "a=1\r\nb=2", {{"a", "1"}, {"b", "2"}}},
      {"NUL bytes vanish", std::string("T\0ag=9\0\r\n", 9), {{"Tag", "9"}}},
      {"GBK bytes kept", font + "=" + song + "\r\n", {{font, song}}},
      {"empty stream", "", {}},
      {"DATA then raw bytes",
       "DATA=3\r\n" + std::string("\0\r\n", 3) + "UnitEnd=End\r\n",
       {{"DATA", "3"}, Raw(std::string("\0\r\n", 3)), {"UnitEnd", "End"}}},
      {"name-only line before raw bytes",
       "Pic\r\n=\n\xFFNext=1\r\n",
       {{"Pic", ""}, Raw("=\n\xFF"), {"Next", "1"}}},
  };
  // A memory stream scans its bytes for the line ends; a file stream takes
  // stdio's buffer byte by byte: both must read the same steps.
  const std::string path = std::string(std::getenv("HOME")) + "/lines.txt";
  for (const auto& c : cases) {
    SaveFileAtomically(path, c.input);
    TMemoryStream memory(c.input);
    TFileStream file(path, TFileMode::fmOpenRead);
    for (TStream* s : {static_cast<TStream*>(&memory), static_cast<TStream*>(&file)}) {
      const char* kind = s == &memory ? "memory" : "file";
      for (const Step& step : c.steps) {
        if (step.raw) {
          EXPECT_EQ(s->ReadString(step.value.size()), step.value) << c.what << " " << kind;
        } else {
          EXPECT_EQ(ReadName(s), step.name) << c.what << " " << kind;
          EXPECT_EQ(ReadValue(s), step.value) << c.what << " " << kind;
        }
      }
      // At the end: the empty name and the empty value.
      EXPECT_EQ(ReadName(s), "") << c.what << " " << kind;
      EXPECT_EQ(ReadValue(s), "") << c.what << " " << kind;
    }
  }
}

TEST(NameValue, WritesOneLineInOneWriteAndReadsItBack) {
  CountingStream s;
  WriteNameValue(&s, "Clip", "JovDesign");
  EXPECT_EQ(s.writes, 1);
  EXPECT_EQ(s.Bytes(), "Clip=JovDesign\r\n");

  const std::pair<std::string, std::string> pairs[] = {
      {"FontName", G("宋体")}, {"Caption", "a=b"}, {"Empty", ""}, {G("名称"), " x "}};
  for (const auto& [n, v] : pairs) WriteNameValue(&s, n, v);
  s.SetPosition(0);
  EXPECT_EQ(ReadName(&s), "Clip");
  EXPECT_EQ(ReadValue(&s), "JovDesign");
  for (const auto& [n, v] : pairs) {
    EXPECT_EQ(ReadName(&s), n);
    EXPECT_EQ(ReadValue(&s), v);
  }
  EXPECT_EQ(ReadName(&s), "");
}
