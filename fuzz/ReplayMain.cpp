// Replays stored inputs through a fuzz target without libFuzzer: `fuzz_replay NAME PATH...`, where each PATH
// is a file or a folder of files. Any broken property aborts, which fails the test that runs it.

#include "FuzzTarget.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fuzz {

namespace {
std::map<std::string, Entry>& targets() {
    static std::map<std::string, Entry> all;
    return all;
}
} // namespace

bool registerTarget(const char* name, Entry entry) {
    targets()[name] = entry;
    return true;
}

Entry findTarget(const char* name) {
    auto found = targets().find(name);
    return found == targets().end() ? nullptr : found->second;
}

} // namespace fuzz

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_replay NAME PATH...\n");
        return 2;
    }
    fuzz::Entry entry = fuzz::findTarget(argv[1]);
    if (!entry) {
        std::fprintf(stderr, "fuzz_replay: no target named %s\n", argv[1]);
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        std::error_code error;
        if (fs::is_directory(argv[i], error)) {
            for (const auto& item : fs::recursive_directory_iterator(argv[i]))
                if (item.is_regular_file())
                    files.push_back(item.path());
        } else if (fs::is_regular_file(argv[i], error)) {
            files.emplace_back(argv[i]);
        }
    }
    // A fixed order, so a failing replay names the same file every time.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replay %s (%zu bytes)\n", file.c_str(), bytes.size());
        entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("fuzz_replay %s: %zu inputs, no failure\n", argv[1], files.size());
    return 0;
}
