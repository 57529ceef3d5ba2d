// The registry store shared by Quillo, Setup and Remova: two roots of keys
// holding named string and 32-bit integer values, kept as one text file per
// root in the configuration folder (registry-HKLM.txt, registry-HKCU.txt).
//
// Keys are paths such as "\Software\JovCode": components separated by "\"
// (a GBK trail byte 0x5C is not a separator), empty components ignored. Key and
// value names compare case-insensitively for ASCII letters and keep the spelling
// they were created with. The value with the empty name is the key's default value.
// Names and values are GBK std::string and may hold any byte.
//
// A TRegistry is used in steps: set RootKey, open a
// key, read and write its values, close it. Value writes are collected and
// stored when the key is closed (CloseKey, opening another key, changing
// RootKey, or destruction); storing reloads the file and applies just those
// writes, so two registry objects never lose each other's values. Keys are
// created and deleted at once. Files are replaced atomically; a store file that
// is missing, unreadable or damaged reads as empty, but one that exists and
// cannot be read is never written over: storing into it throws. Reading
// creates nothing: no folder, no file. Paths have at most 512
// components (deeper paths are refused).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillo {

enum HKEY : uint32_t {
  HKEY_CURRENT_USER = 0x80000001u,
  HKEY_LOCAL_MACHINE = 0x80000002u,
};

// A value that cannot be read as the asked type, a write without a writable
// open key, or a store file that cannot be written.
class ERegistryException : public std::runtime_error {
 public:
  // file and error: the store file that could not be written and the system's
  // error number behind it, when that is the failure.
  explicit ERegistryException(const std::string& what, std::string file = {}, int error = 0)
      : std::runtime_error(what), file_(std::move(file)), error_(error) {}
  const std::string& File() const { return file_; }
  int Error() const { return error_; }

 private:
  std::string file_;
  int error_;
};

enum class TRegDataType { rdUnknown, rdString, rdInteger };

class TRegistry {
 public:
  // RootKey behaves as a property: assigning a different root closes the open key.
  class TRootKeyProperty {
   public:
    TRootKeyProperty& operator=(HKEY key);
    operator HKEY() const { return value_; }

   private:
    friend class TRegistry;
    explicit TRootKeyProperty(TRegistry* owner) : owner_(owner) {}
    TRegistry* owner_;
    HKEY value_ = HKEY_CURRENT_USER;
  };

  TRegistry();
  ~TRegistry();  // closes the key; a failure to store is swallowed here
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  TRootKeyProperty RootKey{this};

  // Opens a key: a path with a leading "\" is taken from the root, one without
  // it from the open key (from the root when none is open). A missing key is
  // created when canCreate is true; otherwise the result is false and the
  // previously open key stays open. The writes of that key are stored first.
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  // Stores the collected writes and closes the key; throws ERegistryException
  // when the store file cannot be written.
  void CloseKey();
  // The open key's path without a leading "\" ("" when none or the root is open).
  std::string CurrentPath() const;

  bool KeyExists(const std::string& key);
  bool CreateKey(const std::string& key);
  // Deletes a key with all its sub-keys and values; false when it does not exist.
  bool DeleteKey(const std::string& key);

  // Values of the open key; false, "" or an empty list when no key is open.
  bool ValueExists(const std::string& name);
  TRegDataType GetDataType(const std::string& name);
  bool DeleteValue(const std::string& name);
  bool HasSubKeys();
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();

  // A missing value reads as ""; an integer value throws ERegistryException.
  std::string ReadString(const std::string& name);
  // A missing value or a string value throws ERegistryException.
  int32_t ReadInteger(const std::string& name);
  // Throw ERegistryException when no key is open or it was opened read-only.
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int32_t value);

 private:
  struct Impl;
  bool Open(const std::string& key, bool canCreate, bool readOnly);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillo
