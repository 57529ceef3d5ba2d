#include "common/helpindex.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "common/namevalue.h"

namespace quillo {

namespace {

constexpr std::string_view kContent = "@@CONTENT@@";
constexpr std::string_view kEndAll = "@@ENDALL@@";

uint64_t HashOf(const std::string& name) { return std::hash<std::string_view>{}(name); }

}  // namespace

void THelpTopicIndex::Build(TStream* stream) {
  entries_.clear();
  stream->SetPosition(0);
  for (;;) {
    const int64_t at = stream->Position();
    const std::string name = ReadName(stream);
    if (name.empty() || name == kEndAll) break;
    const std::string value = ReadValue(stream);
    if (name == kContent) entries_.push_back({HashOf(value), at});
  }
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TEntry& a, const TEntry& b) { return a.Hash < b.Hash; });
  entries_.shrink_to_fit();
}

bool THelpTopicIndex::Seek(TStream* stream, const std::string& topic) const {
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
