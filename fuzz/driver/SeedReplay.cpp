// Runs a fuzz target over its seed inputs without libFuzzer, so that the
// normal build compiles every target and the tests replay every seed: a
// target that no longer builds, or a seed that crashes it, fails the suite.
//
//   fuzz_<name> <file or folder>...
//
// A folder gives its regular files in name order. The empty input runs first.
// Ends with 1 when no seed was found (a target must keep seeds).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "FuzzTarget.h"

// Most targets have no initialisation.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> SeedFiles(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path argument = argv[i];
    if (!fs::is_directory(argument)) {
      files.push_back(argument);
      continue;
    }
    std::vector<fs::path> inFolder;
    for (const fs::directory_entry& entry : fs::directory_iterator(argument)) {
      if (entry.is_regular_file()) {
        inFolder.push_back(entry.path());
      }
    }
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }
  return files;
}

bool ReadSeed(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && in.is_open();
}

// Runs one input from a block of exactly its size (never null, as libFuzzer
// hands them), so that a read past its end is seen by the sanitizers.
void RunInput(const std::vector<uint8_t>& bytes) {
  const std::unique_ptr<uint8_t[]> input(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
  std::copy(bytes.begin(), bytes.end(), input.get());
  LLVMFuzzerTestOneInput(input.get(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Seed paths are read before a target's initialisation may change the
  // current directory.
  const std::vector<std::filesystem::path> seeds = SeedFiles(argc, argv);
  if (LLVMFuzzerInitialize) {
    LLVMFuzzerInitialize(&argc, &argv);
  }
  std::vector<uint8_t> bytes;
  RunInput(bytes);
  for (const std::filesystem::path& seed : seeds) {
    if (!ReadSeed(seed, bytes)) {
      std::fprintf(stderr, "cannot read the seed %s\n", seed.c_str());
      return 1;
    }
    std::fprintf(stderr, "seed %s (%zu bytes)\n", seed.c_str(), bytes.size());
    RunInput(bytes);
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seed given: a fuzz target keeps its seeds in fuzz/corpus/<name>/\n");
    return 1;
  }
  std::fprintf(stderr, "%zu seeds ran\n", seeds.size());
  return 0;
}
