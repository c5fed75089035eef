// The picture guard and the decode it lets through: any bytes are refused with a reason, or accepted within
// the budget of pixels and of decode work (JPEG scans, PNG compressed chunks and image data); an accepted
// picture decodes (when it decodes at all) to exactly the size its header gave, or the size kept of it,
// within the decode's CPU budget (or is abandoned then, refused), and the decoder never allocates more than
// a picture of that size needs. A refused one is never decoded.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "engine/assets/PictureDecoder.hpp"
#include "engine/assets/PictureGuard.hpp"
#include "engine/assets/PictureWork.hpp"
#include "engine/assets/Texture.hpp"
#include "engine/base/Ref.hpp"

#include <SDL.h>

#include <ctime>
#include <unordered_map>

namespace {

// Every allocation made through SDL (the decoders' surfaces, the conversion to the game's pixel layout), so
// the target can bound what one decode allocated at its peak.
struct SdlAllocations {
    SDL_malloc_func malloc = nullptr;
    SDL_calloc_func calloc = nullptr;
    SDL_realloc_func realloc = nullptr;
    SDL_free_func free = nullptr;
    std::unordered_map<void*, std::size_t> live;
    std::size_t current = 0;
    std::size_t peak = 0;

    void added(void* p, std::size_t size) {
        if (!p)
            return;
        live[p] = size;
        current += size;
        peak = current > peak ? current : peak;
    }
    void removed(void* p) {
        auto found = live.find(p);
        if (found == live.end())
            return; // allocated before the count began: the same allocator frees it
        current -= found->second;
        live.erase(found);
    }
};

SdlAllocations& allocations() {
    static SdlAllocations* counted = [] {
        auto* a = new SdlAllocations();
        SDL_GetMemoryFunctions(&a->malloc, &a->calloc, &a->realloc, &a->free);
        SDL_SetMemoryFunctions(
            [](std::size_t size) {
                void* p = allocations().malloc(size);
                allocations().added(p, size);
                return p;
            },
            [](std::size_t count, std::size_t size) {
                void* p = allocations().calloc(count, size);
                allocations().added(p, count * size);
                return p;
            },
            [](void* old, std::size_t size) {
                void* p = allocations().realloc(old, size);
                if (p || size == 0)
                    allocations().removed(old);
                allocations().added(p, size);
                return p;
            },
            [](void* p) {
                allocations().removed(p);
                allocations().free(p);
            });
        return a;
    }();
    return *counted;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

HABIT_FUZZ_TARGET(picture_guard) {
    using engine::PictureBudget;
    fuzz::prepareEngine();
    SdlAllocations& counted = allocations();
    const engine::PictureCheck check = engine::checkPicture(data, size);
    const engine::PictureHeader& header = check.header;
    HABIT_FUZZ_CHECK(check.accepted == check.refusal.empty());
    HABIT_FUZZ_CHECK(check.accepted == (check.verdict == engine::PictureVerdict::Accepted));
    if (!check.accepted) {
        const std::size_t before = counted.peak;
        HABIT_FUZZ_CHECK(engine::Texture::createFromData(data, size, "fuzz") == nullptr);
        HABIT_FUZZ_CHECK(counted.peak == before); // nothing was decoded
        return 0;
    }
    HABIT_FUZZ_CHECK(header.width > 0 && header.width <= PictureBudget::kMaxSide);
    HABIT_FUZZ_CHECK(header.height > 0 && header.height <= PictureBudget::kMaxSide);
    const long long pixels = static_cast<long long>(header.width) * header.height;
    HABIT_FUZZ_CHECK(pixels <= PictureBudget::kMaxPixels);
    const engine::PictureWork work = engine::readPictureWork(data, size, header);
    HABIT_FUZZ_CHECK(work.scans <= PictureBudget::kMaxJpegScans);
    HABIT_FUZZ_CHECK(work.compressedChunks <= PictureBudget::kMaxCompressedChunks);
    HABIT_FUZZ_CHECK(work.imageDataBytes <=
                     work.imageDataBound + static_cast<std::uint64_t>(PictureBudget::kMaxImageDataSurplus));

    engine::Texture* texture = engine::Texture::createFromData(data, size, "fuzz");
    HABIT_FUZZ_CHECK(texture != nullptr);
    HABIT_FUZZ_CHECK(texture->getPixelsWide() == header.width && texture->getPixelsHigh() == header.height);
    counted.peak = counted.current;
    const std::size_t start = counted.current;
    const double decodeStart = threadCpuSeconds();
    if (SDL_Surface* surface = texture->getSurface())
        HABIT_FUZZ_CHECK(surface->w == texture->getKeptPixelsWide() &&
                         surface->h == texture->getKeptPixelsHigh());
    else
        HABIT_FUZZ_CHECK(texture->verdict() != engine::PictureVerdict::Accepted);
    // Decoded within the budget, or abandoned within one more read of the input (sanitizers slow the decoder
    // several times over: the bound is wide, what it catches is a decode that never stops).
    HABIT_FUZZ_CHECK(threadCpuSeconds() - decodeStart < 20 * PictureBudget::kMaxDecodeCpuSeconds);
    // The decoder's picture and its conversion to 4 bytes a pixel may live at once (at most 8 bytes a pixel
    // for both), plus small tables.
    HABIT_FUZZ_CHECK(counted.peak - start <= static_cast<std::size_t>(pixels) * 8 + (1u << 20));
    engine::AutoreleasePool::shared().drain();
    return 0;
}
