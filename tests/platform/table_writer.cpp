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
#include <cstdio>
#include <string>

#include "platform/dataset.h"
#include "platform/text.h"

using namespace quillo;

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

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sql" && argc == 4) {
    TDatabase db(argv[2]);
    return Run(db, argv[3], false) ? 0 : 1;
  }
  if (mode != "rounds" || argc != 5) {
    std::fprintf(stderr, "usage: table_writer rounds <folder> <id> <n> | sql <folder> <statements>\n");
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
