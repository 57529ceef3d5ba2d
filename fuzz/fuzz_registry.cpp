// The registry store: the input is the current user's store file. Every key
// is walked (bounded), its values read by their type; a value written to the
// first key reads back after the store is written, and the keys read before
// are still there.
#include <set>

#include "fuzz/fuzzenv.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"

using namespace quillo;

namespace {

constexpr int kMaxKeys = 200;
constexpr int kMaxDepth = 6;

// Reads every value of the open key, then the sub-keys below it.
void Walk(TRegistry& reg, const std::string& path, int depth, std::set<std::string>& seen) {
  if (depth > kMaxDepth || static_cast<int>(seen.size()) >= kMaxKeys) return;
  if (!reg.OpenKeyReadOnly(path)) return;
  seen.insert(path);
  for (const std::string& name : reg.GetValueNames()) {
    switch (reg.GetDataType(name)) {
      case TRegDataType::rdString: reg.ReadString(name); break;
      case TRegDataType::rdInteger: reg.ReadInteger(name); break;
      case TRegDataType::rdUnknown: break;
    }
  }
  const std::vector<std::string> keys = reg.GetKeyNames();
  for (const std::string& key : keys) Walk(reg, path + "\\" + key, depth + 1, seen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Env();
  const std::string store = JoinPath(ConfigFolder(), "registry-HKCU.txt");
  SaveFileAtomically(store, fuzz::Bytes(data, size));

  std::set<std::string> seen;
  std::string first;
  {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    if (reg.OpenKeyReadOnly("\\")) {
      const std::vector<std::string> keys = reg.GetKeyNames();
      if (!keys.empty()) first = "\\" + keys.front();
    }
    Walk(reg, "\\", 0, seen);
    reg.CloseKey();
  }
  {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    fuzz::Require(reg.OpenKey(first.empty() ? "\\Fuzz" : first, true), "a key opens for writing");
    reg.WriteString("FuzzWritten", "value");
    reg.WriteInteger("FuzzNumber", -7);
    reg.CloseKey();
  }
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  fuzz::Require(reg.OpenKeyReadOnly(first.empty() ? "\\Fuzz" : first), "the written key is there");
  fuzz::Require(reg.ReadString("FuzzWritten") == "value", "a written string reads back");
  fuzz::Require(reg.ReadInteger("FuzzNumber") == -7, "a written integer reads back");
  for (const std::string& key : seen) fuzz::Require(reg.KeyExists(key), "keys read before are kept");
  return 0;
}
