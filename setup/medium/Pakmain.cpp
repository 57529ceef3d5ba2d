// quillo_pak: writes an installer archive when the installation medium is made.
//   quillo_pak <archive> <name>=<file> [<name>=<file> ...]
// Names are UTF-8 on the command line and GBK in the archive. The archive is
// written only when every entry can be carried (see Pakwrite.h).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "setup/Pakwrite.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quillo_pak <archive> <name>=<file> ...\n");
    return 2;
  }
  std::vector<quillo::TPakSource> entries;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "quillo_pak: %s: expected <name>=<file>\n", argv[i]);
      return 2;
    }
    const std::string name = arg.substr(0, eq);
    // A character GBK cannot hold would be written as "?".
    if (quillo::GbkToUtf8(quillo::Utf8ToGbk(name)) != name) {
      std::fprintf(stderr, "quillo_pak: \"%s\": the name is not GBK text\n", name.c_str());
      return 1;
    }
    entries.push_back({quillo::Utf8ToGbk(name), arg.substr(eq + 1)});
  }
  try {
    quillo::WritePak(argv[1], entries);
  } catch (const quillo::EPakWrite& e) {
    std::fprintf(stderr, "quillo_pak: %s\n", e.what());
    return 1;
  }
  return 0;
}
