/*
 * Checks an installation medium by reading it through, without writing anything, and says what is
 * wrong as a GBK message, where "" means that it passed. CheckMedium runs CheckPak over the whole
 * main archive, looks for the required programs, then runs CheckPak again over the system and
 * engine archives where they lie inside the main file. CheckPak is stricter than the extractor: it
 * refuses names with folders, repeated names and loose bytes at the end. If an archive carries a
 * digest list, its files and the list must match exactly.
 */
#include "setup/Pakcheck.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Digest.h"
#include "setup/Pak.h"
#include "setup/Setupfiles.h"

namespace quillo {
namespace {

using namespace setupfiles;

// A digest list larger than this is no digest list of ours.
constexpr int64_t kMaxDigestList = 1 << 20;
// The list's magic is looked for in the first chunk alone, so a chunk must be at least as long as
// the magic.
constexpr size_t kChunk = 64 * 1024;

std::string Quote(const std::string& gbk) { return G("“") + gbk + G("”"); }

// Digests are later compared as plain strings, so just one spelling is accepted: 64 digits,
// letters in lower case.
bool IsHexDigest(const std::string& s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Reads exactly count bytes; false when the stream ends first.
bool ReadExactly(TStream& s, char* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const size_t n = s.Read(buffer + done, count - done);
    if (n == 0) return false;
    done += n;
  }
  return true;
}

// The name as a message shows it: a control character as "^X" or "\xNN".
std::string Shown(const std::string& name) {
  std::string out;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x7F) out += "^?";
    else if (b < 0x20) out += std::string("^") + static_cast<char>(b + '@');
    else out += c;
  }
  return out;
}

// A name the installer can write: directly in the target folder.
bool UsableName(const PakHeader& header) {
  const std::optional<std::string> path = PakEntryPath(header);
  // PakEntryPath has already turned "\" into "/", so "a\b" is refused here just like "a/b".
  return path && path->find('/') == std::string::npos && *path != ".";
}

}  // namespace

// Looking at single bytes is sound for GBK, whose second bytes are never below 0x40 and never
// 0x7F. A line break matters most, as it would split a name's line in the digest list.
bool HasControlCharacter(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string DigestListText(const std::vector<std::pair<std::string, std::string>>& digests) {
  std::string text = kDigestListMagic;
  // Writes the form ParseDigestList reads: 64 digits, one space, the name, a line break. The name
  // is not checked here, so it must hold no line break.
  for (const auto& [name, digest] : digests) text += digest + " " + name + "\n";
  return text;
}

// A text with the magic and no lines is valid and gives an empty map. On false, digests may
// already hold the lines before the bad one.
bool ParseDigestList(const std::string& text, std::map<std::string, std::string>& digests) {
  const std::string magic = kDigestListMagic;
  if (text.compare(0, magic.size(), magic) != 0) return false;
  size_t at = magic.size();
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;  // every line ends in a line break
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // 66 is the shortest line: 64 digits, the space and a name of one byte. All after the space is
    // the name, which may itself hold spaces.
    if (line.size() < 66 || line[64] != ' ') return false;
    const std::string digest = line.substr(0, 64);
    if (!IsHexDigest(digest)) return false;
    // emplace does not overwrite, so a name listed twice fails the parse instead of one digest
    // quietly winning.
    if (!digests.emplace(line.substr(65), digest).second) return false;
  }
  return true;
}

// Checks the length bytes from begin on as one archive, so it serves a file and an archive nested
// in one alike. Item offsets count from the start of the stream, not from begin. After a failure
// contents holds just what was read up to then.
std::string CheckPak(TStream& s, int64_t begin, int64_t length, TPakContents& contents, TPakProgress* progress) {
  contents = {};
  const int64_t end = begin + length;
  std::set<std::string> names;
  std::map<std::string, std::string> listed;
  std::vector<char> buffer(kChunk);
  int64_t at = begin;
  int index = 0;
  try {
    s.SetPosition(begin);
    // An archive may end right after an entry's data, without an end mark.
    while (at < end) {
      ++index;
      // If an entry ends at 1000 and the range at 1100, the 100 bytes left cannot hold a 124-byte
      // header and are refused, where the extractor would simply stop.
      if (end - at < static_cast<int64_t>(kPakHeaderBytes))
        return G("第") + std::to_string(index) + G("个文件头不完整（在第") + std::to_string(end - begin) +
               G("字节处截断）");
      unsigned char raw[kPakHeaderBytes];
      if (!ReadExactly(s, reinterpret_cast<char*>(raw), kPakHeaderBytes)) return G("读取时文件提前结束");
      at += kPakHeaderBytes;
      const PakHeader header = DecodePakHeader(raw);
      if (header.EntrySize <= 0) {
        // An end mark must be the last thing in the range, so no data can follow it unnoticed.
        if (at != end) return G("结束标记之后还有数据");
        break;
      }
      // Must come before name is built, which reads up to the NUL.
      if (!HasEntryName(header)) return G("第") + std::to_string(index) + G("个文件头的名称已损坏");
      const std::string name(header.EntryName);
      if (HasControlCharacter(name))
        return G("文件名") + Quote(Shown(name)) + G("含有换行等控制字符，不能使用");
      if (!UsableName(header)) return G("文件名") + Quote(name) + G("不能使用");
      // Tested before any data is read, and by subtraction, so the sum cannot overflow. With at at
      // 124 and end at 1000, at most 876 bytes fit; in a nested archive this keeps an entry from
      // reaching into the data of the outer one.
      if (header.EntrySize > end - at)
        return G("文件") + Quote(name) + G("的长度（") + std::to_string(header.EntrySize) +
               G("字节）超出了文件末尾");
      // The extractor replaces existing targets, so of two entries with one name the later would
      // take the earlier one's place. Names are compared byte for byte here.
      if (!names.insert(name).second) return G("文件") + Quote(name) + G("出现了两次");
      TPakItem item{name, at, header.EntrySize, {}};
      TDigest digest;
      std::string head;  // the first bytes, to know a digest list by its content
      bool isList = false;
      int64_t left = header.EntrySize;
      while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, kChunk));
        if (!ReadExactly(s, buffer.data(), n)) return G("读取时文件提前结束");
        digest.Add(buffer.data(), n);
        // True for the first chunk only, as left shrinks after each one. The size limit is applied
        // here, before head starts to collect the list in memory.
        if (left == header.EntrySize) {
          const std::string magic = kDigestListMagic;
          isList = n >= magic.size() && std::memcmp(buffer.data(), magic.data(), magic.size()) == 0;
          if (isList && header.EntrySize > kMaxDigestList) return G("校验清单已损坏");
        }
        if (isList) head.append(buffer.data(), n);
        left -= static_cast<int64_t>(n);
        at += static_cast<int64_t>(n);
        if (progress) progress->Read(at - begin, length);
      }
      item.Digest = digest.Hex();
      if (isList) {
        // Only the first entry is the list; its name is part of what it vouches for.
        if (index != 1 || name != kDigestListName || !ParseDigestList(head, listed)) return G("校验清单已损坏");
        contents.HasDigestList = true;
        // The list is kept out of Items, so it needs no digest of its own in the list.
        continue;
      }
      contents.Items.push_back(std::move(item));
    }
  } catch (const TStreamError& e) {
    return G("读取失败：") + SystemReason(e.Error());
  }
  // Compares both ways: each file needs a matching line, and each match is erased, so whatever is
  // left in listed names a file that the medium lacks.
  if (contents.HasDigestList) {
    for (const TPakItem& item : contents.Items) {
      auto it = listed.find(item.Name);
      if (it == listed.end()) return G("文件") + Quote(item.Name) + G("不在介质的校验清单中");
      if (it->second != item.Digest) return G("文件") + Quote(item.Name) + G("的校验值与介质记录的不符");
      listed.erase(it);
    }
    if (!listed.empty()) return G("介质记录的文件") + Quote(listed.begin()->first) + G("不在介质中");
  }
  return {};
}

std::string CheckMedium(const std::string& utf8Archive, TMedium& medium, TPakProgress* progress) {
  medium = {};
  medium.Path = utf8Archive;
  auto failed = [&](const std::string& problem) {
    return G("安装介质文件") + Quote(Utf8ToGbk(utf8Archive)) + G("有误：") + problem;
  };
  try {
    TFileStream file(utf8Archive, TFileMode::fmOpenRead);
    const int64_t size = file.Size();
    // CheckPak would accept an empty range as an archive without entries, so an empty file gets
    // its own message here.
    if (size == 0) return failed(G("文件是空的"));
    if (std::string problem = CheckPak(file, 0, size, medium.Main, progress); !problem.empty())
      return failed(problem);
    // These names must match exactly, unlike those of the nested archives below, which are found
    // whatever their ASCII case.
    for (const char* program : {kMainProgram, kUninstaller}) {
      const bool carried = std::any_of(medium.Main.Items.begin(), medium.Main.Items.end(),
                                       [&](const TPakItem& i) { return i.Name == program; });
      if (!carried) return failed(G("缺少程序文件") + Quote(program));
    }
    for (size_t i = 0; i < medium.Main.Items.size(); ++i) {
      const TPakItem& item = medium.Main.Items[i];
      const bool system = SameTextAscii(item.Name, kSystemArchive);
      // A main archive without one or both of the nested archives is no error; their fields in
      // medium then stay as they were initialised.
      if (!system && !SameTextAscii(item.Name, kEngineArchive)) continue;
      TPakContents& inner = system ? medium.SystemContents : medium.EngineContents;
      (system ? medium.System : medium.Engine) = static_cast<int>(i);
      // No progress is passed, because these bytes were already counted when the main archive was
      // read. A nested archive is checked against its own digest list, if it has one.
      if (std::string problem = CheckPak(file, item.Offset, item.Size, inner); !problem.empty())
        return failed(G("其中的") + Quote(item.Name) + G("：") + problem);
    }
  } catch (const TStreamError& e) {
    return failed(G("无法读取：") + SystemReason(e.Error()));
  }
  return {};
}

}  // namespace quillo
