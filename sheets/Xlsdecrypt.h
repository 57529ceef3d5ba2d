// Workbook streams of .xls files protected against changes only: Excel
// encrypts them with its built-in default password "VelvetSweatshop", which
// every spreadsheet program knows and opens without asking. Both RC4 schemes
// of BIFF8 are read: the original one (MD5 keys) and RC4 CryptoAPI (SHA-1
// keys). A workbook encrypted with a password of its own stays closed.
#pragma once

#include <cstddef>
#include <string>

namespace quillo {

// Decrypts the BIFF8 workbook stream in place; filePass is the offset of the
// FILEPASS record's header in it. False (the stream unchanged) when the
// record names another scheme, is damaged, or the default password does not
// open it.
bool DecryptWorkbookStream(std::string& stream, size_t filePass);

}  // namespace quillo
