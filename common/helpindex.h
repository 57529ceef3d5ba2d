// THelpTopicIndex: where each topic of a help file starts, noted in one
// reading of the file, so that a look-up reads one record instead of the
// file up to the topic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/stream.h"

namespace quillo {

class THelpTopicIndex {
 public:
  // Reads the records of stream from its start (the contents and the topics'
  // text lines are read as records too) up to a record named "@@ENDALL@@" or
  // the end, and notes every "@@CONTENT@@" record. Holds 16 bytes a topic
  // record and none of the names.
  void Build(TStream* stream);
  // Moves stream to the text of the first "@@CONTENT@@" record, before the
  // end of all topics, whose value is topic byte for byte; false when there
  // is none (stream then stands anywhere).
  bool Seek(TStream* stream, const std::string& topic) const;
  size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }
  // Records Seek has read, all look-ups together: a look-up reads those of
  // the topic records whose name hashes as the topic's (one, in practice).
  uint64_t RecordsRead() const { return recordsRead_; }

 private:
  struct TEntry {
    uint64_t Hash;   // of the topic name
    int64_t Record;  // where its start record begins
  };
  std::vector<TEntry> entries_;  // by hash, then in file order
  mutable uint64_t recordsRead_ = 0;
};

}  // namespace quillo
