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
  // The same in parts: BeginBuild, then ContinueBuild until Built; each
  // part reads at most records records and stops once it has passed bytes
  // bytes, and answers how many it read. It sets the stream's position
  // itself. Seek finds nothing until the building has ended.
  void BeginBuild();
  size_t ContinueBuild(TStream* stream, size_t records, int64_t bytes);
  bool Built() const { return next_ < 0; }
  // Moves stream to the text of the first "@@CONTENT@@" record, before the
  // end of all topics, whose value is topic byte for byte; false when there
  // is none (stream then stands anywhere).
  bool Seek(TStream* stream, const std::string& topic) const;
  size_t Size() const { return entries_.size(); }
  void Clear() {
    entries_.clear();
    next_ = -1;
  }
  // Records Seek has read, all look-ups together: a look-up reads those of
  // the topic records whose name hashes as the topic's (one, in practice).
  uint64_t RecordsRead() const { return recordsRead_; }

 private:
  struct TEntry {
    uint64_t Hash;   // of the topic name
    int64_t Record;  // where its start record begins
  };
  std::vector<TEntry> entries_;  // by hash, then in file order (once built)
  int64_t next_ = -1;            // where the building reads on; -1: built
  mutable uint64_t recordsRead_ = 0;
};

}  // namespace quillo
