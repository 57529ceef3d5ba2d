// dBASE III and IV memo files (.dbt), held whole in memory. A memo field of
// a record holds the number of the memo's first block. dBASE III memos run
// to an end mark (0x1A) in blocks of 512 bytes; dBASE IV memos start with a
// block header (FF FF 08 00, then the length including those 8 bytes) in
// blocks of the size the file header gives. Numbers in the file are checked
// against its size, never trusted.
#pragma once

#include <cstdint>
#include <string>

namespace quillo {

struct TDbtMemo {
  std::string bytes;  // the whole file
  bool dbase4 = false;
  uint32_t blockSize = 512;
};

// Reads a memo file's header; dbase4 tells the format (from the table's
// version byte). False when the bytes are no memo file.
bool DbtParse(std::string bytes, bool dbase4, TDbtMemo& out);
// A new memo file with no memos.
TDbtMemo DbtNew(bool dbase4);
// The memo starting at block; false when it does not lie inside the file.
bool DbtRead(const TDbtMemo& memo, uint64_t block, std::string& out);
// Appends a memo after the end of the file and gives its first block; false
// with a message (GBK) when the memo cannot be stored in this format. Every
// block that read before reads the same after. (A block that named nothing
// may name the new memo: the table clears such pointers, see dbf.cpp.)
bool DbtAppend(TDbtMemo& memo, const std::string& data, uint32_t& block, std::string& error);

}  // namespace quillo
