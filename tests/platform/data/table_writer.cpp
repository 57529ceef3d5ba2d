// A second copy of the program on a folder of tables, for the tests of
// writers in several processes.
//   table_writer rounds <folder> <id> <n>
//     n rounds on the tables LOG.dbf and LOG.DB (fields WHO, ROUND) through one
//     connection: odd rounds append a record to each table, each statement on
//     its own; even rounds append to both and set the process's own counter
//     record (WHO = "C<id>") to the round, all in one transaction. One line
//     per write: "<round> dbf|db|both ok|fail".
//   table_writer sql <folder> <statements>
//     runs the statements; exit status 0 when they ran, else 1 and the message.
//   table_writer edit <folder> <table> <k> <val>
//     sets VAL of the record K = k through a live table; exit status 0 when
//     posted, else 1 and the message.
//   table_writer mixed <folder> <table> <id> <n> <seed>
//     n operations through a live table (the grid's way), on records of its
//     own (WHO = id, K its number, VAL, and NOTE where the table has it):
//     appends, edits of VAL (and NOTE) and deletes, at random. Before each
//     a line "try A|E|D <k> <val>", after it "ok", "fail <message>", or
//     "lost" when its own record was not found to edit or delete.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/base/text.h"
#include "mixedwriter.h"

using namespace quillo;
using quillo::testing_tables::NoteOf;

namespace {

bool Run(TDatabase& db, const std::string& sql, bool transaction) {
  try {
    if (transaction) db.StartTransaction();
    db.ExecSQL(sql);
    if (transaction) db.Commit();
    return true;
  } catch (const EDatabaseError& e) {
    if (transaction) db.Rollback();
    std::fprintf(stderr, "%s\n", GbkToUtf8(e.what()).c_str());
    return false;
  }
}

// Moves the table to its record WHO = id, K = k; false when there is none.
bool Find(TTable& t, const std::string& id, int k) {
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName("WHO")->AsString() == id && t.FieldByName("K")->AsInteger() == k) return true;
  return false;
}

int Mixed(const std::string& folder, const std::string& table, const std::string& id, int n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> mine;  // own records that should be there
  int next = 1;
  for (int op = 1; op <= n; ++op) {
    const unsigned pick = random() % 100;
    const char kind = mine.empty() || pick < 40 ? 'A' : pick < 75 ? 'E' : 'D';
    const size_t which = mine.empty() ? 0 : random() % mine.size();
    const int k = kind == 'A' ? next++ : mine[which];
    const std::string val = id + "-" + std::to_string(k) + "-" + std::to_string(op);
    const unsigned noteLength = 20 + random() % 700;
    std::printf("try %c %d %s %u\n", kind, k, val.c_str(), noteLength);
    std::fflush(stdout);
    std::string result = "ok";
    try {
      TTable t;
      t.DatabaseName = folder;
      t.TableName = table;
      t.Open();
      TField* note = t.FindField("NOTE");
      if (kind == 'A') {
        t.Append();
        t.FieldByName("WHO")->SetAsString(id);
        t.FieldByName("K")->SetAsInteger(k);
      } else if (!Find(t, id, k)) {
        result = "lost";
      } else if (kind == 'E') {
        t.Edit();
      }
      if (result == "ok" && kind != 'D') {
        t.FieldByName("VAL")->SetAsString(val);
        if (note) note->SetAsString(G(NoteOf(val, noteLength)));
        t.Post();
      } else if (result == "ok") {
        t.Delete();
      }
    } catch (const EDatabaseError& e) {
      result = "fail " + GbkToUtf8(e.what());
      std::replace(result.begin(), result.end(), '\n', ' ');
    }
    if (result == "ok" && kind == 'A') mine.push_back(k);
    if (result == "ok" && kind == 'D') mine.erase(mine.begin() + static_cast<long>(which));
    std::printf("%s\n", result.c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sql" && argc == 4) {
    TDatabase db(argv[2]);
    return Run(db, argv[3], false) ? 0 : 1;
  }
  if (mode == "edit" && argc == 6) {
    try {
      TTable t;
      t.DatabaseName = argv[2];
      t.TableName = argv[3];
      t.Open();
      for (t.First(); !t.Eof() && t.FieldByName("K")->AsInteger() != std::stoi(argv[4]); t.Next()) {
      }
      if (t.Eof()) throw EDatabaseError("no such record");
      t.Edit();
      t.FieldByName("VAL")->SetAsString(argv[5]);
      t.Post();
      return 0;
    } catch (const EDatabaseError& e) {
      std::fprintf(stderr, "%s\n", GbkToUtf8(e.what()).c_str());
      return 1;
    }
  }
  if (mode == "mixed" && argc == 7)
    return Mixed(argv[2], argv[3], argv[4], std::stoi(argv[5]), static_cast<unsigned>(std::stoul(argv[6])));
  if (mode != "rounds" || argc != 5) {
    std::fprintf(stderr,
                 "usage: table_writer rounds <folder> <id> <n> | sql <folder> <statements>"
                 " | mixed <folder> <table> <id> <n> <seed>\n");
    return 2;
  }
  TDatabase db(argv[2]);
  const std::string id = argv[3];
  const int rounds = std::stoi(argv[4]);
  for (int r = 1; r <= rounds; ++r) {
    const std::string values = " (WHO, ROUND) VALUES ('" + id + "', " + std::to_string(r) + ")";
    if (r % 2) {
      std::printf("%d dbf %s\n", r, Run(db, "INSERT INTO \"LOG.dbf\"" + values, false) ? "ok" : "fail");
      std::printf("%d db %s\n", r, Run(db, "INSERT INTO \"LOG.DB\"" + values, false) ? "ok" : "fail");
    } else {
      const std::string counter = " SET ROUND = " + std::to_string(r) + " WHERE WHO = 'C" + id + "';";
      const bool ok = Run(db,
                          "INSERT INTO \"LOG.dbf\"" + values + "; INSERT INTO \"LOG.DB\"" + values +
                              "; UPDATE \"LOG.dbf\"" + counter + " UPDATE \"LOG.DB\"" + counter,
                          true);
      std::printf("%d both %s\n", r, ok ? "ok" : "fail");
    }
    std::fflush(stdout);
  }
  return 0;
}
