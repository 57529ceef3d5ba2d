// Inside the bill tables of the table view (Tablebill.cpp, Tablebillsave.cpp):
// the key columns of a bill and the statements with their values.
//
// Every value that comes from the bill (number, type, cell values) is bound
// as a positional parameter; table and column names come from the host or the
// template and are written as quoted identifiers. Values are bound as texts:
// the database converts them to the column types.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/data/dataset.h"

namespace quillo {

// Names of their own (no clash with other files' helpers), used unqualified
// by the files that include this header.
namespace tablebill {

const char* const kBillType = "i_btype";
const char* const kBillNo = "i_bno";
const char* const kRowNo = "i_sno";

inline std::string Q(const std::string& gbkName) { return QuoteIdentifier(gbkName); }

// One statement and its parameter values in order (nullopt: NULL).
struct TStatement {
  std::string Sql;
  std::vector<std::optional<std::string>> Values;

  // The placeholder of a new parameter.
  std::string Bind(std::optional<std::string> value) {
    Values.push_back(std::move(value));
    return "?";
  }
  // A text, or NULL when it is empty.
  std::string BindOrNull(const std::string& value) {
    return Bind(value.empty() ? std::nullopt : std::optional<std::string>(value));
  }
};

// Empties the query's statement and sets the new one with its values.
inline void Prepare(TQuery& query, const TStatement& s) {
  query.Close();
  query.SQL.clear();
  query.Params.Clear();
  query.SQL = s.Sql;
  for (size_t k = 0; k < s.Values.size(); ++k) {
    TParam& p = query.Params.Item(static_cast<int>(k));
    if (s.Values[k]) p.SetAsString(*s.Values[k]);
    else p.Clear();
  }
}

// The condition on one bill: " WHERE <prefix>i_bno = ? AND <prefix>i_btype = ?".
inline std::string BillCondition(TStatement& s, const std::string& billNo, const std::string& billType,
                          const std::string& prefix = "") {
  std::string w = " WHERE " + prefix + Q(kBillNo) + " = " + s.Bind(billNo);
  w += " AND " + prefix + Q(kBillType) + " = " + s.Bind(billType);
  return w;
}

}  // namespace tablebill

using namespace tablebill;

}  // namespace quillo
