// The help file's topic index: the topic found is the one a reading of the
// file from its start finds, and a look-up reads about one record of the file
// whatever the number of topics.
#include "common/helpindex.h"
#include "common/namevalue.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quillo;

namespace {

// Counts the bytes read from it.
class TCountingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  size_t Read(void* buffer, size_t count) override {
    const size_t n = TMemoryStream::Read(buffer, count);
    bytesRead += n;
    return n;
  }
  int ReadUntil(std::string& out, std::string_view stops) override {
    const int64_t from = Position();
    const int stop = TMemoryStream::ReadUntil(out, stops);
    bytesRead += static_cast<uint64_t>(Position() - from);
    return stop;
  }
  uint64_t bytesRead = 0;
};

// The topic text from where s stands: its lines up to the end line.
std::string TextFrom(TStream& s) {
  std::string text;
  while (s.Position() < s.Size()) {
    const std::string line = ReadValue(&s);
    if (line == "@@ENDCONTENT@@" || line == "@@ENDALL@@") break;
    text += line + "\n";
  }
  return text;
}

// The topic's text as the reader of the whole file finds it: the first
// "@@CONTENT@@" record with its name before "@@ENDALL@@", its lines up to
// the end line; "<none>" when it has none.
std::string TextByScanning(const std::string& file, const std::string& topic) {
  TMemoryStream s(file);
  for (;;) {
    const std::string name = ReadName(&s);
    if (name.empty() || name == "@@ENDALL@@") return "<none>";
    if (name == "@@CONTENT@@" && ReadValue(&s) == topic) break;
    if (name != "@@CONTENT@@") ReadValue(&s);
  }
  return TextFrom(s);
}

std::string TextByIndex(const THelpTopicIndex& index, TStream& s, const std::string& topic) {
  return index.Seek(&s, topic) ? TextFrom(s) : "<none>";
}

}  // namespace

TEST(HelpTopicIndex, FindsTheTopicAReadingFromTheStartFinds) {
  const std::string file =
      "TITLE=t\r\nBOOK=b\r\nPAPER=" + G("打印") + "\r\nENDBOOK\r\n"
      "@@CONTENT@@=first\r\nF\r\n@@ENDCONTENT@@\r\n"
      "@@CONTENT@@=dup\r\none\r\n@@ENDCONTENT@@\r\n"
      "@@CONTENT@@=" + G("打印") + "\r\n" + G("按F6打印。") + "\r\n@@ENDCONTENT@@\r\n"
      "@@CONTENT@@=dup\r\ntwo\r\n@@ENDCONTENT@@\r\n"
      "@@CONTENT@@=inner\r\nline\r\n@@CONTENT@@=nested\r\nafter\r\n@@ENDCONTENT@@\r\n"
      "\r\n\r\n@@CONTENT@@=after blank lines\nLF only\n@@ENDCONTENT@@\n"
      "@@CONTENT@@=last\r\nL\r\n@@ENDALL@@\r\n"
      "@@CONTENT@@=past the end\r\nx\r\n";
  TMemoryStream s(file);
  THelpTopicIndex index;
  index.Build(&s);
  const struct {
    const char* What;
    std::string Topic;
  } cases[] = {
      {"the first topic", "first"},
      {"the last topic, ended by the end of all topics", "last"},
      {"duplicates: the first one", "dup"},
      {"a GBK name", G("打印")},
      {"a start record among a topic's lines", "nested"},
      {"after blank lines, LF line ends", "after blank lines"},
      {"missing", "missing"},
      {"after the end of all topics", "past the end"},
      {"a contents name that has no topic", "b"},
      {"not trimmed", " first"},
      {"case-sensitive", "FIRST"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(TextByIndex(index, s, c.Topic), TextByScanning(file, c.Topic));
  }
  EXPECT_EQ(TextByIndex(index, s, "dup"), "one\n");
  EXPECT_EQ(TextByIndex(index, s, "missing"), "<none>");
  EXPECT_EQ(index.Size(), 8u);  // the start records before the end of all topics
}

// The bytes of a file held in memory are read without the stream: the same
// start records as the stream's reader finds in the file, for files of
// tricky records (NULs, CRs, blank and "=" lines, a name at the end), also
// when the index is built in parts.
TEST(HelpTopicIndex, BytesHeldInMemoryIndexAsTheFileReadRecordByRecord) {
  const std::string nul(1, '\0');
  const std::string files[] = {
      "@@CONTENT@@=a\r\nA\r\n@@ENDCONTENT@@\r\n@@CONTENT@@=b\nB\n",
      "=\r\n==@@CONTENT@@=c\r\nC\r\n\r\r\n@@CONTENT@@\r\nd\r\n@@CONTENT@@=e",
      "@@CON" + nul + "TENT@@=f" + nul + "\r\r\nF\r\n" + nul + "\n@@CONTENT@@=g\r\n@@END" + nul + "ALL@@\r\n@@CONTENT@@=h\r\n",
      "@@CONTENT@@=i=j\r\n@@CONTENT@@\n\n@@CONTENT@@=i=j\r\nsecond\r\n@@ENDALL@@",
      "", "\r\n\r\n", "@@CONTENT@@", "@@CONTENT@@=",
  };
  const std::vector<std::string> topics = {"a", "b", "c", "d", "e", "f", "g", "h", "i=j", "", "@@CONTENT@@", "B"};
  const std::string path = std::string(std::getenv("HOME")) + "/helpindex.hlp";
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    {
      TFileStream out(path, TFileMode::fmCreate);
      out.Write(file.data(), file.size());
    }
    TMemoryStream held(file);
    TFileStream read(path, TFileMode::fmOpenRead);
    THelpTopicIndex fromBytes, fromFile;
    fromBytes.Build(&held);
    fromFile.Build(&read);
    EXPECT_EQ(fromBytes.Size(), fromFile.Size());
    // Built in parts of a record, or of a few bytes: the same index; nothing
    // is found before its end.
    struct TPart {
      size_t Records;
      int64_t Bytes;
    };
    std::vector<THelpTopicIndex> inParts;
    for (const TPart part : {TPart{1, INT64_MAX}, TPart{SIZE_MAX, 3}, TPart{2, 1}}) {
      for (TStream* s : {static_cast<TStream*>(&held), static_cast<TStream*>(&read)}) {
        THelpTopicIndex& index = inParts.emplace_back();
        index.BeginBuild();
        size_t parts = 0;
        while (!index.Built()) {
          EXPECT_FALSE(index.Seek(s, "a"));
          EXPECT_LE(index.ContinueBuild(s, part.Records, part.Bytes), part.Records);
          ++parts;
        }
        EXPECT_LE(parts, file.size() + 1);
        EXPECT_EQ(index.Size(), fromFile.Size());
      }
    }
    for (const std::string& t : topics) {
      SCOPED_TRACE(t);
      EXPECT_EQ(TextByIndex(fromBytes, held, t), TextByIndex(fromFile, read, t));
      EXPECT_EQ(TextByIndex(fromBytes, held, t), TextByScanning(file, t));
      for (size_t i = 0; i < inParts.size(); ++i)
        EXPECT_EQ(TextByIndex(inParts[i], i % 2 ? static_cast<TStream&>(read) : held, t), TextByScanning(file, t)) << i;
    }
  }
}

// 10^5 topics: a look-up of the first, the last, a duplicate or a missing
// topic reads a record or two of the file, not the file.
TEST(HelpTopicIndex, ALookUpReadsAboutOneRecord) {
  constexpr int kTopics = 100000;
  std::string file = "TITLE=Help\r\nBOOK=Topics\r\n";
  for (int i = 1; i <= kTopics; ++i) file += "SUBPAPER=T" + std::to_string(i) + "\r\nENDSUB\r\n";
  file += "ENDBOOK\r\n";
  for (int i = 1; i <= kTopics; ++i) {
    const std::string name = i == kTopics ? "T1" : "T" + std::to_string(i);  // the last repeats the first
    file += "@@CONTENT@@=" + name + "\r\nline of topic " + std::to_string(i) + "\r\n@@ENDCONTENT@@\r\n";
  }
  file += "@@CONTENT@@=T100000\r\nthe last\r\n@@ENDALL@@\r\n";
  TCountingStream s(file);
  THelpTopicIndex index;
  index.Build(&s);
  EXPECT_EQ(index.Size(), static_cast<size_t>(kTopics + 1));
  const struct {
    std::string Topic, Text;
  } cases[] = {
      {"T1", "line of topic 1\n"},
      {"T100000", "the last\n"},
      {"T54321", "line of topic 54321\n"},
      {"T0", "<none>"},
      {"missing", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Topic);
    const uint64_t records = index.RecordsRead(), bytes = s.bytesRead;
    EXPECT_EQ(TextByIndex(index, s, c.Topic), c.Text);
    // The start record of each topic of that name (two for T1) and the text.
    EXPECT_LE(index.RecordsRead() - records, 2u);
    EXPECT_LE(s.bytesRead - bytes, 200u);
  }
}
