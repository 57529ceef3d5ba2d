#include "common/helpindex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "common/namevalue.h"

namespace quillo {

namespace {

constexpr std::string_view kContent = "@@CONTENT@@";
constexpr std::string_view kEndAll = "@@ENDALL@@";

uint64_t HashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

// The records of bytes held in memory from offset from, read as ReadName
// and ReadValue read them (a name ends at "=", CR or LF, blank ones are
// skipped; a value runs to the next LF; NULs and, in values, CRs are
// dropped), without copying them; found(hash of the name, offset of the
// start record) for each topic start. Stops after records records or once
// bytes bytes are passed; answers where the next record starts, or -1 at
// the end of the records, and counts the records read in read.
template <class TFound>
int64_t BuildFromBytes(std::string_view bytes, int64_t from, size_t records, int64_t budget, size_t& read,
                       TFound&& found) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin + from;
  const char* const enough = budget < end - p ? p + budget : end;
  std::string value;
  for (; read < records && p < enough; ++read) {
    const char* const at = p;
    // The name: its bytes up to a stop, starting again after a stop while empty.
    const char* nameStart = p;
    const char* nameEnd = p;
    bool stopped = false, empty = true;
    for (;;) {
      nameStart = p;
      empty = true;
      while (p < end && *p != '=' && *p != '\r' && *p != '\n') empty &= *p++ == '\0';
      nameEnd = p;
      stopped = p < end;
      if (stopped) ++p;
      if (!stopped || !empty) break;
    }
    if (empty) return -1;  // the end of the file
    std::string_view name(nameStart, static_cast<size_t>(nameEnd - nameStart));
    std::string filtered;
    if (name.find('\0') != std::string_view::npos) {
      for (char c : name)
        if (c != '\0') filtered += c;
      name = filtered;
    }
    if (name == kEndAll) return -1;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* const valueEnd = lf ? lf : end;
    if (name == kContent) {
      value.assign(p, valueEnd);
      std::erase_if(value, [](char c) { return c == '\r' || c == '\0'; });
      found(HashOf(value), at - begin);
    }
    p = lf ? lf + 1 : end;
  }
  return p < end ? p - begin : -1;
}

}  // namespace

void THelpTopicIndex::Build(TStream* stream) {
  BeginBuild();
  while (!Built()) ContinueBuild(stream, SIZE_MAX, INT64_MAX);
}

void THelpTopicIndex::BeginBuild() {
  entries_.clear();
  next_ = 0;
}

size_t THelpTopicIndex::ContinueBuild(TStream* stream, size_t records, int64_t bytes) {
  size_t read = 0;
  if (Built()) return read;
  auto note = [&](uint64_t hash, int64_t record) { entries_.push_back({hash, record}); };
  if (const auto* held = dynamic_cast<const TMemoryStream*>(stream)) {
    next_ = BuildFromBytes(held->Bytes(), next_, records, bytes, read, note);
  } else {
    stream->SetPosition(next_);
    const int64_t enough = bytes < INT64_MAX - next_ ? next_ + bytes : INT64_MAX;
    for (; read < records && stream->Position() < enough; ++read) {
      const int64_t at = stream->Position();
      const std::string name = ReadName(stream);
      if (name.empty() || name == kEndAll) {
        next_ = -1;
        break;
      }
      const std::string value = ReadValue(stream);
      if (name == kContent) note(HashOf(value), at);
    }
    if (next_ >= 0) next_ = stream->Position();
  }
  if (!Built()) return read;
  std::stable_sort(entries_.begin(), entries_.end(), [](const TEntry& a, const TEntry& b) { return a.Hash < b.Hash; });
  entries_.shrink_to_fit();
  return read;
}

bool THelpTopicIndex::Seek(TStream* stream, const std::string& topic) const {
  if (!Built()) return false;
  const uint64_t hash = HashOf(topic);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), hash,
                             [](const TEntry& e, uint64_t h) { return e.Hash < h; });
  // Equal hashes in file order: the first whose name is the topic's is the
  // first start record of the topic.
  for (; it != entries_.end() && it->Hash == hash; ++it) {
    stream->SetPosition(it->Record);
    ++recordsRead_;
    if (ReadName(stream) == kContent && ReadValue(stream) == topic) return true;
  }
  return false;
}

}  // namespace quillo
