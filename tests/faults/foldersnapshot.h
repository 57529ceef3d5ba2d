// For the tests that fail saves of folder tables: the files of a folder with
// their bytes, to compare what the folder holds before and after (hidden
// temporaries too), and dBASE tables made through the dataset layer.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <vector>

#include "platform/data/dataset.h"
#include "platform/base/stream.h"

namespace quillo::testing_faults {

using TSnapshot = std::map<std::string, std::string>;  // file name -> bytes

inline TSnapshot Snapshot(const std::filesystem::path& dir) {
  TSnapshot s;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) s[e.path().filename().string()] = LoadFile(e.path().string());
  return s;
}

// Makes the folder hold exactly the snapshot's files again.
inline void Restore(const std::filesystem::path& dir, const TSnapshot& s) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  for (const auto& [name, bytes] : s) std::ofstream(dir / name, std::ios::binary) << bytes;
}

inline void MakeDbaseTable(const std::string& folder, const std::string& name, const std::vector<TFieldDef>& defs) {
  TTable t;
  t.DatabaseName = folder;
  t.TableName = name;
  for (const TFieldDef& d : defs) t.FieldDefs.Add(d);
  t.CreateTable();
}

}  // namespace quillo::testing_faults
