/*
 * File helpers for tests, covering whole-file reads and writes, path kinds and FIFOs.
 */
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace test {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent, and there is no folder to create.
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the return.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string kindOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return "none";
    return S_ISDIR(info.st_mode)    ? "directory"
           : S_ISFIFO(info.st_mode) ? "fifo"
           : S_ISLNK(info.st_mode)  ? "link"
                                    : "file";
}

void makeFifo(const std::filesystem::path& path) {
    // ASSERT_EQ leaves only this function; the calling test runs on, marked as failed.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

} // namespace test
