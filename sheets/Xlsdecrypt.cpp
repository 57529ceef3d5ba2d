#include "sheets/Xlsdecrypt.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quillo {

namespace {

constexpr size_t kBlockSize = 1024;  // the stream is encrypted in blocks of this many bytes, a key each

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

class TRc4 {
 public:
  TRc4(const unsigned char* key, size_t n) {
    for (int k = 0; k < 256; ++k) s_[k] = static_cast<unsigned char>(k);
    for (int k = 0, j = 0; k < 256; ++k) {
      j = (j + s_[k] + key[k % n]) & 0xFF;
      std::swap(s_[k], s_[j]);
    }
  }
  unsigned char Next() {
    i_ = (i_ + 1) & 0xFF;
    j_ = (j_ + s_[i_]) & 0xFF;
    std::swap(s_[i_], s_[j_]);
    return s_[(s_[i_] + s_[j_]) & 0xFF];
  }
  void Apply(unsigned char* p, size_t n) {
    for (size_t k = 0; k < n; ++k) p[k] ^= Next();
  }

 private:
  unsigned char s_[256];
  int i_ = 0, j_ = 0;
};

std::vector<unsigned char> Digest(GChecksumType type, const std::vector<unsigned char>& data) {
  GChecksum* c = g_checksum_new(type);
  g_checksum_update(c, data.data(), static_cast<gssize>(data.size()));
  std::vector<unsigned char> out(static_cast<size_t>(g_checksum_type_get_length(type)));
  gsize n = out.size();
  g_checksum_get_digest(c, out.data(), &n);
  g_checksum_free(c);
  out.resize(n);
  return out;
}

std::vector<unsigned char> DefaultPassword() {
  static const char kPassword[] = "VelvetSweatshop";
  std::vector<unsigned char> utf16;
  for (const char* p = kPassword; *p; ++p) utf16.insert(utf16.end(), {static_cast<unsigned char>(*p), 0});
  return utf16;
}

void AppendU32(std::vector<unsigned char>& v, uint32_t n) {
  for (int k = 0; k < 4; ++k) v.push_back(static_cast<unsigned char>(n >> (8 * k)));
}

// The key of one block under one of the two schemes.
struct TScheme {
  bool cryptoApi = false;
  size_t keyBytes = 16;             // CryptoAPI: the key size; 40-bit keys are padded to 16 bytes
  std::vector<unsigned char> base;  // MD5 scheme: 5 bytes of the salted hash; CryptoAPI: SHA-1 of salt and password

  std::vector<unsigned char> Key(uint32_t block) const {
    std::vector<unsigned char> in = base;
    AppendU32(in, block);
    std::vector<unsigned char> key = Digest(cryptoApi ? G_CHECKSUM_SHA1 : G_CHECKSUM_MD5, in);
    if (cryptoApi) {
      if (keyBytes == 5) std::fill(key.begin() + 5, key.end(), 0), key.resize(16);
      else key.resize(keyBytes);
    }
    return key;
  }

  // The verifier and its hash, decrypted with the key of block 0, agree.
  bool Opens(const unsigned char* verifier, const unsigned char* hash, size_t hashSize) const {
    const std::vector<unsigned char> key = Key(0);
    TRc4 rc4(key.data(), key.size());
    std::vector<unsigned char> v(verifier, verifier + 16), h(hash, hash + hashSize);
    rc4.Apply(v.data(), v.size());
    rc4.Apply(h.data(), h.size());
    const std::vector<unsigned char> want = Digest(cryptoApi ? G_CHECKSUM_SHA1 : G_CHECKSUM_MD5, v);
    return want.size() == h.size() && std::memcmp(want.data(), h.data(), h.size()) == 0;
  }
};

// The scheme of a FILEPASS record's data opened with the default password.
bool OpenScheme(const unsigned char* p, size_t n, TScheme& s) {
  if (n < 6 || U16(p) != 1) return false;  // 0 is XOR obfuscation
  const uint16_t major = U16(p + 2), minor = U16(p + 4);
  const std::vector<unsigned char> password = DefaultPassword();
  if (major == 1 && minor == 1) {
    // Salt, verifier and its MD5 hash, 16 bytes each.
    if (n < 6 + 48) return false;
    const std::vector<unsigned char> h0 = Digest(G_CHECKSUM_MD5, password);
    std::vector<unsigned char> buffer;
    for (int k = 0; k < 16; ++k) {
      buffer.insert(buffer.end(), h0.begin(), h0.begin() + 5);
      buffer.insert(buffer.end(), p + 6, p + 22);
    }
    s.cryptoApi = false;
    s.base = Digest(G_CHECKSUM_MD5, buffer);
    s.base.resize(5);
    return s.Opens(p + 22, p + 38, 16);
  }
  if (major >= 2 && major <= 4 && minor == 2) {
    // Flags, the header's size, the header (its key size in bits at 16),
    // then the verifier: salt size, salt, verifier, hash size, hash.
    if (n < 14) return false;
    const uint32_t headerSize = U32(p + 10);
    if (headerSize < 20 || headerSize > n - 14) return false;
    uint32_t keyBits = U32(p + 14 + 16);
    if (keyBits == 0) keyBits = 40;
    const size_t v = 14 + headerSize;
    if (n - v < 4 + 16 + 16 + 4 || U32(p + v) != 16 || keyBits < 40 || keyBits > 128 || keyBits % 8 != 0) return false;
    const uint32_t hashSize = U32(p + v + 36);
    if (hashSize != 20 || n - v - 40 < hashSize) return false;
    std::vector<unsigned char> in(p + v + 4, p + v + 20);
    in.insert(in.end(), password.begin(), password.end());
    s.cryptoApi = true;
    s.keyBytes = keyBits / 8;
    s.base = Digest(G_CHECKSUM_SHA1, in);
    return s.Opens(p + v + 20, p + v + 40, hashSize);
  }
  return false;
}

}  // namespace

bool DecryptWorkbookStream(std::string& stream, size_t filePass) {
  if (filePass > stream.size() || stream.size() - filePass < 4) return false;
  auto* bytes = reinterpret_cast<unsigned char*>(stream.data());
  const size_t size = U16(bytes + filePass + 2);
  if (stream.size() - filePass - 4 < size) return false;
  TScheme scheme;
  if (!OpenScheme(bytes + filePass + 4, size, scheme)) return false;

  // Every record's data is encrypted at its place in the stream (the keys
  // run on over the record headers, which stay plain), except the records
  // read before the key is known and a sheet's stream offset.
  std::array<unsigned char, kBlockSize> keys{};
  size_t keyBlock = SIZE_MAX;
  auto key = [&](size_t at) {
    if (at / kBlockSize != keyBlock) {
      keyBlock = at / kBlockSize;
      const std::vector<unsigned char> k = scheme.Key(static_cast<uint32_t>(keyBlock));
      TRc4 rc4(k.data(), k.size());
      for (unsigned char& b : keys) b = rc4.Next();
    }
    return keys[at % kBlockSize];
  };
  for (size_t at = 0; stream.size() - at >= 4;) {
    const uint16_t type = U16(bytes + at), n = U16(bytes + at + 2);
    const size_t data = at + 4;
    if (stream.size() - data < n) break;
    at = data + n;
    switch (type) {
      case 0x0809: case 0x002F: case 0x0194: case 0x0195: case 0x00E1: case 0x0196: case 0x0138:
        continue;  // BOF, FILEPASS, USREXCL, FILELOCK, INTERFACEHDR, RRDINFO, RRDHEAD
      default: break;
    }
    const size_t plain = type == 0x0085 ? 4 : 0;  // BOUNDSHEET's offset
    for (size_t k = plain; k < n; ++k) bytes[data + k] ^= key(data + k);
  }
  return true;
}

}  // namespace quillo
