// Help files: the help window reads the contents and index, looks up the
// first index entries and an unknown topic, and its renderer lays out and
// draws every text found.
#include "app/Help.h"
#include "fuzz/fuzzenv.h"
#include "platform/base/text.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TFuzzEnvironment& env = fuzz::Env();
  const std::string path = env.WriteFile("help.hlp", fuzz::Bytes(data, size));
  TFrmHelp help;
  help.HelpFile = Utf8ToGbk(path);
  help.FormShow(&help);
  help.FinishLoading();  // the parts the event loop would read
  fuzz::Require(help.FileOpen, "an existing help file opens");
  fuzz::Require(!help.Loading(), "the reading ends");
  const int entries = std::min(help.IndexCount(), 8);
  for (int i = 0; i < entries; ++i) {
    help.FindTopic(help.IndexEntry(i));
    help.Paper->ShowText(help.CurrentText);
    help.Paper->Paint();
  }
  help.FindTopic("no\nsuch topic");  // a line end: no name in a file
  fuzz::Require(help.CurrentText.empty(), "an unknown topic finds no text");
  // The renderer on the raw input as well: every byte is mark-up or text.
  help.Paper->ShowText(fuzz::Bytes(data, size));
  help.Paper->Paint();
  return 0;
}
