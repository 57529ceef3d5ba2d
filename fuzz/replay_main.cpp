// The replay driver: feeds every file named on the command line, and every
// file inside each folder named (in name order), to the fuzz target once, so
// corpora and regression inputs run as a plain test without libFuzzer. With
// --max-growth-mb=N, each regression input (a name beginning "regress_") may
// raise the process's peak resident memory by at most N MB over what it held
// before the input; one that takes more fails the replay.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unknown.
long StatusKB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

// Starts the peak resident memory (VmHWM) afresh from what is resident now.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

bool Replay(const fs::path& file, long maxGrowthMB) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
  const bool bounded = maxGrowthMB > 0 && file.filename().string().rfind("regress_", 0) == 0;
  const bool measured = bounded && ResetPeak();
  const long before = measured ? StatusKB("VmRSS") : -1;
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (bounded && (!measured || before < 0)) {
    std::fprintf(stderr, "cannot measure the memory of %s\n", file.c_str());
    return false;
  }
  if (!bounded) return true;
  const long growthKB = StatusKB("VmHWM") - before;
  std::fprintf(stderr, "  peak memory growth %ld kB\n", growthKB);
  if (growthKB > maxGrowthMB * 1024) {
    std::fprintf(stderr, "%s took %ld kB, more than %ld MB\n", file.c_str(), growthKB, maxGrowthMB);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  long maxGrowthMB = 0;
  static const char kGrowth[] = "--max-growth-mb=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kGrowth, sizeof kGrowth - 1) == 0) {
      maxGrowthMB = std::atol(argv[i] + sizeof kGrowth - 1);
      continue;
    }
    const fs::path arg(argv[i]);
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      for (const auto& entry : fs::recursive_directory_iterator(arg, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(arg);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no inputs\n");
    return 1;
  }
  int failed = 0;
  for (const fs::path& f : files)
    if (!Replay(f, maxGrowthMB)) ++failed;
  std::fprintf(stderr, "%zu inputs replayed\n", files.size());
  return failed == 0 ? 0 : 1;
}
