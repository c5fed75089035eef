#pragma once

#include <cstddef>

namespace test {

// Counts the bytes this thread allocates through operator new while it lives (this test program replaces the
// global operator new to count; nothing else changes).
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::size_t bytes() const { return bytes_; }

private:
    std::size_t bytes_ = 0;
    std::size_t* outer_ = nullptr;
};

} // namespace test
