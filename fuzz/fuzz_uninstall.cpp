// The uninstall list (Remova.ini): its entries and its title as the
// uninstaller reads them. The entries are not carried out: they name paths to
// delete, and a fuzzer would write any path.
#include "fuzz/fuzzenv.h"
#include "setup/Removal.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fuzz::Bytes(data, size);
  TMemoryStream list(bytes);
  const std::vector<TListEntry> entries = ReadListEntries(&list);
  for (const TListEntry& e : entries) fuzz::Require(!e.Name.empty(), "an entry has a name");
  TMemoryStream again(bytes);
  ReadListTitle(&again, "Quillo");
  return 0;
}
