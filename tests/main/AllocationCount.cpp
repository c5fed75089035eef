#include "AllocationCount.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t* g_counter = nullptr;
} // namespace

void* operator new(std::size_t size) {
    if (g_counter)
        *g_counter += size;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace test {

AllocationCount::AllocationCount() : outer_(g_counter) {
    g_counter = &bytes_;
}

AllocationCount::~AllocationCount() {
    g_counter = outer_;
}

} // namespace test
