// Runs a fuzz target over its corpus without libFuzzer, so the normal (gcc) build and test run
// exercise every target: each corpus file as it is, then each file cut short at several places
// and with bytes changed at places chosen by a fixed seed (the same inputs on every run).
// Usage: fuzz_replay_NAME FILE|DIR...   Exit status 0 when every input ran to its end.
#include "FuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kVariantsPerFile = 64;

void runOne(const std::vector<uint8_t>& bytes) {
    // An empty vector's data() may be null; the fuzzing engine never passes null.
    static const uint8_t empty = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &empty : bytes.data(), bytes.size());
}

// The input as stored, then cuts and changed bytes.
size_t replay(const std::vector<uint8_t>& input, std::mt19937& random) {
    size_t runs = 0;
    runOne(input);
    ++runs;
    for (size_t cut :
         {size_t(0), size_t(1), input.size() / 2, input.size() ? input.size() - 1 : 0}) {
        if (cut < input.size()) {
            runOne(std::vector<uint8_t>(input.begin(), input.begin() + std::ptrdiff_t(cut)));
            ++runs;
        }
    }
    if (input.empty())
        return runs;
    std::uniform_int_distribution<size_t> at(0, input.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int k = 0; k < kVariantsPerFile; ++k) {
        std::vector<uint8_t> changed = input;
        const int changes = 1 + k % 4;
        for (int c = 0; c < changes; ++c)
            changed[at(random)] = static_cast<uint8_t>(byte(random));
        runOne(changed);
        ++runs;
    }
    return runs;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else {
            files.push_back(p);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no corpus files given\n");
        return 2;
    }
    std::sort(files.begin(), files.end());
    std::mt19937 random(20261213);
    size_t runs = 0;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", f.c_str());
            return 2;
        }
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        runs += replay(bytes, random);
    }
    std::printf("%zu corpus files, %zu inputs run\n", files.size(), runs);
    return 0;
}
