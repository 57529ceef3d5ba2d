// Installer archives (.pak): extracted into an empty folder. Whatever the
// archive holds, nothing is written outside that folder.
#include <filesystem>

#include "fuzz/fuzzenv.h"
#include "setup/Pak.h"

using namespace quillo;

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TFuzzEnvironment& env = fuzz::Env();
  env.ClearWork();
  const std::string archive = env.WriteFile("in.pak", fuzz::Bytes(data, size));
  const std::string target = env.Work() + "/target";
  fs::create_directories(target);
  TPakExtractor extractor;
  extractor.ExtractPakFile(archive, target);
  // The work folder holds the archive and the target folder only.
  for (const auto& entry : fs::directory_iterator(env.Work())) {
    const std::string name = entry.path().filename().string();
    fuzz::Require(name == "in.pak" || name == "target", "nothing is written beside the target folder");
  }
  fuzz::Require(fs::is_directory(target) && !fs::is_symlink(target), "the target folder stays a folder");
  return 0;
}
