#include "AllocationCount.hpp"

#include <cstdlib>
#include <new>

// Every plain form of the global operator new and delete is replaced, so that what is allocated here is
// always freed here (a sanitizer checks that the two match). The aligned forms stay the library's own.
namespace {

thread_local std::size_t* g_counter = nullptr;

void* allocate(std::size_t size) noexcept {
    if (g_counter)
        *g_counter += size;
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
    if (void* memory = allocate(size))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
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
