// Memo and blob pointers that name nothing (a memo or blob file restored
// from an older copy, or cut short): the record reads empty, before and
// after another record's memo is saved, and never shows that memo; its own
// next save gets a block of its own.
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/stream.h"
#include "tabletesting.h"

using namespace quillo;
using namespace quillo::testing_tables;

namespace {

using TableMemos = TTableFolderTest;

// The block number a dBASE record's memo field holds, as shapelib reads it.
int MemoPointer(const std::string& table, int record, const char* field) {
  DBFHandle h = DBFOpen(table.c_str(), "rb");
  if (!h) return -1;
  const int index = DBFGetFieldIndex(h, field);
  const int block = index < 0 ? -1 : DBFReadIntegerAttribute(h, record, index);
  DBFClose(h);
  return block;
}

TEST_F(TableMemos, DbaseMemoPointerPastTheEndReadsEmptyAndNeverNamesANewMemo) {
  MakeDbaseTable(folder, "cards.dbf", {Def("NAME", ftString, 10), Def("NOTE", ftMemo)});
  const std::string table = folder + "/cards.dbf", memo = folder + "/cards.dbt";
  Exec(folder, "INSERT INTO cards VALUES ('a', 'memo of a')");
  const std::string older = LoadFile(memo);
  Exec(folder, "INSERT INTO cards VALUES ('b', 'memo of b')");
  std::ofstream(memo, std::ios::binary | std::ios::trunc) << older;  // the older copy comes back
  const int dangling = MemoPointer(table, 1, "NOTE");
  ASSERT_GE(static_cast<size_t>(dangling) * 512, older.size());

  const TRows emptyB{{"<null>"}};
  EXPECT_EQ(Rows(folder, "SELECT NOTE FROM cards WHERE NAME = 'b'"), emptyB);
  // Another record's memo saved: it goes after the file's end, where b's
  // pointer names a block.
  Exec(folder, "UPDATE cards SET NOTE = 'new memo of a' WHERE NAME = 'a'");
  EXPECT_EQ(Rows(folder, "SELECT NOTE FROM cards WHERE NAME = 'b'"), emptyB);
  EXPECT_EQ(Rows(folder, "SELECT NOTE FROM cards WHERE NAME = 'a'"), (TRows{{"new memo of a"}}));
  Exec(folder, "INSERT INTO cards VALUES ('c', 'memo of c')");
  EXPECT_EQ(Rows(folder, "SELECT NOTE FROM cards WHERE NAME = 'b'"), emptyB);
  // b's own next save: a new block, past every memo there.
  const size_t before = LoadFile(memo).size();
  Exec(folder, "UPDATE cards SET NOTE = 'memo of b again' WHERE NAME = 'b'");
  EXPECT_GE(static_cast<size_t>(MemoPointer(table, 1, "NOTE")) * 512, before);
  EXPECT_EQ(Rows(folder, "SELECT NAME, NOTE FROM cards"),
            (TRows{{"a", "new memo of a"}, {"b", "memo of b again"}, {"c", "memo of c"}}));
}

// The three blob-pointer inputs of the blob file fuzz target (its corpus):
// the first byte gives the field's length (11 here: a 1-byte leader), then
// the field, then the blob file.
struct TBlobCase {
  const char* file;
  const char* why;
  size_t newBlob;  // the length of the blob another record saves
};

TEST_F(TableMemos, ParadoxBlobPointerThatNamesNothingReadsEmptyAfterAnotherBlobIsSaved) {
  const TBlobCase cases[] = {
      {"dangling-next-block.bin", "names the block after the file's end, with the new blob's length", 33},
      {"cut-single-block.bin", "a block of one blob cut short: the file grown to whole blocks holds it", 40},
      {"cut-suballocated-block.bin", "a block of several blobs cut short, the same", 40},
  };
  for (const TBlobCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.why);
    const std::string input = LoadFile(std::string(QUILLO_SOURCE_DIR) + "/fuzz/corpus/fuzz_pxblob/" + c.file);
    ASSERT_GT(input.size(), 12u);
    const size_t fieldLength = 10 + static_cast<unsigned char>(input[0]);
    ASSERT_EQ(fieldLength, 11u);
    const std::string field = input.substr(1, fieldLength), blobs = input.substr(1 + fieldLength);

    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string table = folder + "/T.DB";
    MakeParadox(table, {{"NO", pxfAlpha, 10}, {"NOTE", pxfMemoBLOb, static_cast<int>(fieldLength)}});
    Exec(folder, "INSERT INTO T VALUES ('A', 'a blob longer than its leader'); INSERT INTO T VALUES ('B', NULL)");
    // Record A's field becomes the input's, the blob file the input's file.
    pxdoc_t* doc = PX_new();
    ASSERT_GE(PX_open_file(doc, table.c_str()), 0);
    const long at = doc->px_head->px_headersize + 6 + 10;  // the first data block's header, then NO
    PX_close(doc);
    PX_delete(doc);
    std::string bytes = LoadFile(table);
    ASSERT_LE(static_cast<size_t>(at) + fieldLength, bytes.size());
    bytes.replace(static_cast<size_t>(at), fieldLength, field);
    std::ofstream(table, std::ios::binary | std::ios::trunc) << bytes;
    std::ofstream(folder + "/T.MB", std::ios::binary | std::ios::trunc) << blobs;

    const TRows emptyA{{"<null>"}};
    EXPECT_EQ(Rows(folder, "SELECT NOTE FROM T WHERE NO = 'A'"), emptyA);
    const std::string blob(c.newBlob, 'n');
    Exec(folder, "UPDATE T SET NOTE = '" + blob + "' WHERE NO = 'B'");
    EXPECT_EQ(Rows(folder, "SELECT NOTE FROM T WHERE NO = 'A'"), emptyA);
    EXPECT_EQ(Rows(folder, "SELECT NOTE FROM T WHERE NO = 'B'"), (TRows{{blob}}));
    Exec(folder, "UPDATE T SET NOTE = 'A''s own blob, saved again' WHERE NO = 'A'");
    EXPECT_EQ(Rows(folder, "SELECT NO, NOTE FROM T"), (TRows{{"A", "A's own blob, saved again"}, {"B", blob}}));
  }
}

}  // namespace
