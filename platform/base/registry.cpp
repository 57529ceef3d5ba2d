#include "platform/base/registry.h"

#include "platform/base/fd.h"
#include "platform/base/numtext.h"
#include "platform/base/paths.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillo {
namespace {

// Store file format, one entry per line (LF; a CR before the LF is ignored):
//   QuilloRegistry 1          header; a file without it reads as empty
//   K comp\comp\...           the key that the following value lines belong to
//   S name=text               string value
//   I name=-25                32-bit integer value
// Value lines before the first K line belong to the root. Bytes that would break
// a line apart are written as %XX: "%", CR, LF and NUL everywhere, "=" in value
// names and "\" in key components. Everything else (GBK included) is raw.
constexpr std::string_view kHeader = "QuilloRegistry 1";
constexpr size_t kMaxDepth = 512;
// Largest store file read: settings of a few programs, far below it.
constexpr int64_t kMaxStoreFile = 16 << 20;

struct RegValue {
  std::string name;  // spelling of the first write
  TRegDataType type = TRegDataType::rdString;
  std::string text;
  int32_t number = 0;
};

struct RegNode {
  std::string name;                                      // spelling at creation
  std::map<std::string, RegValue> values;                // by UpperAscii(name)
  std::map<std::string, std::unique_ptr<RegNode>> keys;  // by UpperAscii(name)
};

using Path = std::vector<std::string>;

// Splits a key path at single-byte backslashes (a GBK trail byte 0x5C belongs
// to its character). Returns nothing for a path deeper than kMaxDepth.
std::optional<Path> SplitKeyPath(std::string_view key, bool& absolute) {
  absolute = !key.empty() && key[0] == '\\';
  Path out;
  std::string part;
  bool tooDeep = false;
  ForEachGbkChar(key, [&](size_t i, size_t len) {
    if (len == 1 && key[i] == '\\') {
      if (!part.empty()) out.push_back(std::move(part));
      part.clear();
      if (out.size() > kMaxDepth) tooDeep = true;
    } else {
      part.append(key.substr(i, len));
    }
  });
  if (!part.empty()) out.push_back(std::move(part));
  if (tooDeep || out.size() > kMaxDepth) return std::nullopt;
  return out;
}

RegNode* Find(RegNode* node, const Path& path) {
  for (const std::string& part : path) {
    auto it = node->keys.find(UpperAscii(part));
    if (it == node->keys.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

// Finds or creates each component; spelled records the stored spellings.
RegNode* Ensure(RegNode* node, const Path& path, Path* spelled = nullptr, bool* created = nullptr) {
  for (const std::string& part : path) {
    auto& slot = node->keys[UpperAscii(part)];
    if (!slot) {
      slot = std::make_unique<RegNode>();
      slot->name = part;
      if (created) *created = true;
    }
    node = slot.get();
    if (spelled) spelled->push_back(node->name);
  }
  return node;
}

void SetValue(RegNode* node, const RegValue& v) {
  auto [it, inserted] = node->values.try_emplace(UpperAscii(v.name), v);
  if (!inserted) {
    const std::string keep = it->second.name;
    it->second = v;
    it->second.name = keep;
  }
}

bool IsPrefix(const Path& prefix, const Path& path) {
  if (prefix.size() > path.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (!SameTextAscii(prefix[i], path[i])) return false;
  return true;
}

std::string Escape(std::string_view s, char extra) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '%' || c == '\r' || c == '\n' || c == '\0' || (extra && c == extra)) {
      const auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    if (s[i] == '%' && i + 2 < s.size() && (hi = HexDigit(s[i + 1])) >= 0 &&
        (lo = HexDigit(s[i + 2])) >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(s[i]);  // a stray "%" stays as it is
    }
  }
  return out;
}

std::unique_ptr<RegNode> Parse(std::string_view data) {
  auto root = std::make_unique<RegNode>();
  RegNode* current = root.get();
  bool first = true;
  while (!data.empty()) {
    const size_t eol = data.find('\n');
    std::string_view line = data.substr(0, eol);
    data = eol == std::string_view::npos ? std::string_view() : data.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kHeader) return std::make_unique<RegNode>();
      first = false;
      continue;
    }
    if (line.size() < 2 || line[1] != ' ') continue;
    const char kind = line[0];
    const std::string_view rest = line.substr(2);
    if (kind == 'K') {
      Path path;
      size_t start = 0;
      for (size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\\') {
          if (i > start) path.push_back(Unescape(rest.substr(start, i - start)));
          start = i + 1;
        }
      }
      current = path.size() <= kMaxDepth ? Ensure(root.get(), path) : nullptr;
    } else if ((kind == 'S' || kind == 'I') && current) {
      const size_t eq = rest.find('=');
      if (eq == std::string_view::npos) continue;
      RegValue v;
      v.name = Unescape(rest.substr(0, eq));
      const std::string_view payload = rest.substr(eq + 1);
      if (kind == 'S') {
        v.text = Unescape(payload);
      } else {
        v.type = TRegDataType::rdInteger;
        const auto r = std::from_chars(payload.data(), payload.data() + payload.size(), v.number);
        if (r.ec != std::errc() || r.ptr != payload.data() + payload.size()) continue;
      }
      SetValue(current, v);
    }
  }
  return root;
}

void Serialize(const RegNode& node, const std::string& path, std::string& out) {
  for (const auto& [key, v] : node.values) {
    out.append(v.type == TRegDataType::rdInteger ? "I " : "S ");
    out.append(Escape(v.name, '='));
    out.push_back('=');
    out.append(v.type == TRegDataType::rdInteger ? IntToStr(v.number) : Escape(v.text, 0));
    out.push_back('\n');
  }
  for (const auto& [key, child] : node.keys) {
    const std::string childPath =
        path.empty() ? Escape(child->name, '\\') : path + "\\" + Escape(child->name, '\\');
    out.append("K ").append(childPath).push_back('\n');
    Serialize(*child, childPath, out);
  }
}

bool ValidRoot(HKEY root) { return root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE; }

std::string StoreFile(HKEY root) {
  return JoinPath(ConfigFolderPath(), root == HKEY_LOCAL_MACHINE ? "registry-HKLM.txt"
                                                             : "registry-HKCU.txt");
}

// The store of a root. A missing file is an empty store; so is one that
// exists but cannot be read (too many open files, a link loop, an I/O error)
// when only reading, with *unreadable set to the reason.
std::unique_ptr<RegNode> Load(HKEY root, std::string* unreadable = nullptr, int* error = nullptr) {
  const std::string file = StoreFile(root);
  try {
    return Parse(LoadFile(file, kMaxStoreFile));
  } catch (const std::exception& e) {
    const auto* stream = dynamic_cast<const TStreamError*>(&e);
    const int reason = stream ? stream->Error() : 0;
    struct stat st;
    const bool missing = ::lstat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    if (!missing && unreadable) *unreadable = e.what();
    if (!missing && error) *error = reason;
    return std::make_unique<RegNode>();
  }
}

// The store of a root about to be written back: one that exists but cannot be
// read is never replaced by what would be only the new writes.
std::unique_ptr<RegNode> LoadForWrite(HKEY root) {
  std::string unreadable;
  int error = 0;
  auto tree = Load(root, &unreadable, &error);
  if (!unreadable.empty())
    throw ERegistryException("cannot store the registry: the store " + StoreFile(root) +
                             " exists but cannot be read (" + unreadable + ")", StoreFile(root), error);
  return tree;
}

void Save(HKEY root, const RegNode& tree) {
  std::string out(kHeader);
  out.push_back('\n');
  Serialize(tree, "", out);
  try {
    SaveFileAtomically(StoreFile(root), out);
  } catch (const TStreamError& e) {
    throw ERegistryException(std::string("cannot store the registry: ") + e.what(), StoreFile(root), e.Error());
  } catch (const std::exception& e) {
    throw ERegistryException(std::string("cannot store the registry: ") + e.what(), StoreFile(root));
  }
}

bool StoreExists(HKEY root) {
  struct stat st;
  return ::lstat(StoreFile(root).c_str(), &st) == 0;
}

// Created with its folder when a store is about to be written.
std::string LockFile() { return JoinPath(ConfigFolder(), "registry.lock"); }

// Serialises read-modify-write cycles of processes sharing the store.
class StoreLock {
 public:
  StoreLock() : fd_(::open(LockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_.Valid()) ::flock(fd_.Get(), LOCK_EX);
  }

 private:
  TFd fd_;  // the lock goes with the descriptor
};

struct PendingWrite {
  bool erase = false;
  RegValue value;
};

}  // namespace

struct TRegistry::Impl {
  bool open = false;
  bool readOnly = false;
  HKEY root = HKEY_CURRENT_USER;
  Path path;                          // stored spellings of the open key
  std::unique_ptr<RegNode> snapshot;  // the root as read at opening, plus our writes
  std::vector<PendingWrite> pending;

  RegNode* Node() { return open ? Find(snapshot.get(), path) : nullptr; }

  const RegValue* Value(const std::string& name) {
    RegNode* node = Node();
    if (!node) return nullptr;
    auto it = node->values.find(UpperAscii(name));
    return it == node->values.end() ? nullptr : &it->second;
  }

  void Write(RegValue value) {
    RegNode* node = readOnly ? nullptr : Node();
    if (!node) throw ERegistryException("failed to set data for '" + value.name + "'");
    SetValue(node, value);
    pending.push_back(PendingWrite{false, std::move(value)});
  }

  // Stores the collected writes into the current file of the root.
  void Flush() {
    if (pending.empty()) return;
    std::vector<PendingWrite> writes = std::move(pending);
    pending.clear();
    StoreLock lock;
    auto tree = LoadForWrite(root);
    RegNode* node = Ensure(tree.get(), path);
    for (const PendingWrite& w : writes) {
      if (w.erase)
        node->values.erase(UpperAscii(w.value.name));
      else
        SetValue(node, w.value);
    }
    Save(root, *tree);
  }

  // The root and full path a key argument names: relative to the open key
  // unless it starts with "\".
  std::optional<std::pair<HKEY, Path>> Resolve(const std::string& key, HKEY rootKey) {
    bool absolute = false;
    auto parts = SplitKeyPath(key, absolute);
    if (!parts) return std::nullopt;
    if (!absolute && open) {
      Path full = path;
      full.insert(full.end(), parts->begin(), parts->end());
      if (full.size() > kMaxDepth) return std::nullopt;
      return std::make_pair(root, std::move(full));
    }
    if (!ValidRoot(rootKey)) return std::nullopt;
    return std::make_pair(rootKey, std::move(*parts));
  }
};

TRegistry::TRootKeyProperty& TRegistry::TRootKeyProperty::operator=(HKEY key) {
  if (key != value_) {
    value_ = key;
    owner_->CloseKey();
  }
  return *this;
}

TRegistry::TRegistry() : impl_(std::make_unique<Impl>()) {}

TRegistry::~TRegistry() {
  try {
    CloseKey();
  } catch (const std::exception&) {
    // A destructor cannot report; CloseKey is where a caller sees the failure.
  }
}

bool TRegistry::Open(const std::string& key, bool canCreate, bool readOnly) {
  auto target = impl_->Resolve(key, RootKey);
  impl_->Flush();
  if (!target) return false;
  auto& [root, path] = *target;
  std::unique_ptr<RegNode> tree;
  Path spelled;
  // Reading a store that does not exist creates nothing, not even the lock.
  if (!canCreate && !StoreExists(root)) return false;
  {
    StoreLock lock;
    tree = Load(root);
    if (!Find(tree.get(), path)) {
      if (!canCreate) return false;
      tree = LoadForWrite(root);
      Ensure(tree.get(), path);
      Save(root, *tree);
    }
  }
  Ensure(tree.get(), path, &spelled);  // only reads the stored spellings now
  impl_->open = true;
  impl_->readOnly = readOnly;
  impl_->root = root;
  impl_->path = std::move(spelled);
  impl_->snapshot = std::move(tree);
  return true;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  return Open(key, canCreate, false);
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) { return Open(key, false, true); }

void TRegistry::CloseKey() {
  Impl& s = *impl_;
  s.open = false;
  s.snapshot.reset();
  s.Flush();  // may throw; the key is closed either way
}

std::string TRegistry::CurrentPath() const {
  std::string out;
  if (!impl_->open) return out;
  for (const std::string& part : impl_->path) {
    if (!out.empty()) out.push_back('\\');
    out += part;
  }
  return out;
}

bool TRegistry::KeyExists(const std::string& key) {
  auto target = impl_->Resolve(key, RootKey);
  if (!target) return false;
  auto tree = Load(target->first);
  return Find(tree.get(), target->second) != nullptr;
}

bool TRegistry::CreateKey(const std::string& key) {
  auto target = impl_->Resolve(key, RootKey);
  if (!target) return false;
  impl_->Flush();
  StoreLock lock;
  auto tree = LoadForWrite(target->first);
  bool created = false;
  Ensure(tree.get(), target->second, nullptr, &created);
  if (created) Save(target->first, *tree);
  if (impl_->open && impl_->root == target->first) impl_->snapshot = std::move(tree);
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  auto target = impl_->Resolve(key, RootKey);
  if (!target || target->second.empty()) return false;  // the root itself stays
  impl_->Flush();
  auto& [root, path] = *target;
  if (!StoreExists(root)) return false;  // nothing to delete, and nothing created
  StoreLock lock;
  auto tree = LoadForWrite(root);
  const Path parentPath(path.begin(), path.end() - 1);
  RegNode* parent = Find(tree.get(), parentPath);
  if (!parent || parent->keys.erase(UpperAscii(path.back())) == 0) return false;
  Save(root, *tree);
  if (impl_->open && impl_->root == root) {
    if (IsPrefix(path, impl_->path)) {
      impl_->open = false;  // the open key went with it
      impl_->snapshot.reset();
    } else {
      impl_->snapshot = std::move(tree);
    }
  }
  return true;
}

bool TRegistry::ValueExists(const std::string& name) { return impl_->Value(name) != nullptr; }

TRegDataType TRegistry::GetDataType(const std::string& name) {
  const RegValue* v = impl_->Value(name);
  return v ? v->type : TRegDataType::rdUnknown;
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (impl_->readOnly) return false;
  RegNode* node = impl_->Node();
  if (!node) return false;
  auto it = node->values.find(UpperAscii(name));
  if (it == node->values.end()) return false;
  PendingWrite w;
  w.erase = true;
  w.value.name = name;
  impl_->pending.push_back(std::move(w));
  node->values.erase(it);
  return true;
}

bool TRegistry::HasSubKeys() {
  RegNode* node = impl_->Node();
  return node && !node->keys.empty();
}

std::vector<std::string> TRegistry::GetKeyNames() {
  std::vector<std::string> out;
  if (RegNode* node = impl_->Node())
    for (const auto& [key, child] : node->keys) out.push_back(child->name);
  return out;
}

std::vector<std::string> TRegistry::GetValueNames() {
  std::vector<std::string> out;
  if (RegNode* node = impl_->Node())
    for (const auto& [key, v] : node->values) out.push_back(v.name);
  return out;
}

std::string TRegistry::ReadString(const std::string& name) {
  const RegValue* v = impl_->Value(name);
  if (!v) return {};
  if (v->type != TRegDataType::rdString)
    throw ERegistryException("invalid data type for '" + name + "'");
  return v->text;
}

int32_t TRegistry::ReadInteger(const std::string& name) {
  const RegValue* v = impl_->Value(name);
  if (!v || v->type != TRegDataType::rdInteger)
    throw ERegistryException("invalid data type for '" + name + "'");
  return v->number;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  RegValue v;
  v.name = name;
  v.text = value;
  impl_->Write(std::move(v));
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  RegValue v;
  v.name = name;
  v.type = TRegDataType::rdInteger;
  v.number = value;
  impl_->Write(std::move(v));
}

}  // namespace quillo
