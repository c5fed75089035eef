#include "engine/render/MediaTestFixtures.hpp"

#include "engine/assets/PictureDecoder.hpp"
#include "engine/assets/PictureGuard.hpp"

#include <SDL.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

using namespace engine;
using namespace mediatest;

namespace {

std::shared_ptr<const std::vector<char>> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::make_shared<const std::vector<char>>(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>());
}

bool samePixels(SDL_Surface* a, SDL_Surface* b) {
    if (!a || !b || a->w != b->w || a->h != b->h)
        return false;
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(static_cast<Uint8*>(a->pixels) + y * a->pitch,
                        static_cast<Uint8*>(b->pixels) + y * b->pitch,
                        static_cast<std::size_t>(a->w) * 4) != 0)
            return false;
    return true;
}

// Puts the decoder back to its default after a test changed its workers.
struct WorkerCount {
    ~WorkerCount() { PictureDecoder::shared().setWorkerCount(PictureDecoder::defaultWorkerCount()); }
};

} // namespace

// Whoever decodes (a worker ahead of use, or the thread that takes the pixels), the pixels are the same and
// a failure is handed to the taker to report, never lost or reported by the worker.
TEST(PictureDecoderTest, WorkersAndTheTakingThreadGiveTheSamePixelsAndFailures) {
    WorkerCount restore;
    AssetDir assets;
    assets.writePng("tile.png", 33, 17, [](int x, int y) {
        return Rgba{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 13), 200,
                    static_cast<uint8_t>(x + y)};
    });
    auto good = bytesOf(assets.path("tile.png"));
    auto cut = std::make_shared<const std::vector<char>>(good->begin(), good->begin() + 60);
    const PictureHeader header = checkPicture(good->data(), good->size()).header;
    DecodedPicture reference = PictureDecoder::decode(*good, header);
    ASSERT_NE(reference.surface, nullptr);
    EXPECT_FALSE(reference.opaque);

    for (int workers : {0, 1, 3}) {
        PictureDecoder::shared().setWorkerCount(workers);
        std::vector<std::shared_ptr<PictureDecoder::Job>> jobs;
        for (int i = 0; i < 6; ++i)
            jobs.push_back(PictureDecoder::shared().start(i % 3 == 2 ? cut : good, header));
        for (int i = 0; i < 6; ++i) {
            DecodedPicture picture = PictureDecoder::shared().take(*jobs[i]);
            if (i % 3 == 2) {
                EXPECT_EQ(picture.surface, nullptr) << workers << " workers, job " << i;
                EXPECT_EQ(picture.failure, "cannot decode") << workers << " workers, job " << i;
                EXPECT_FALSE(picture.reason.empty());
            } else {
                EXPECT_TRUE(samePixels(picture.surface, reference.surface))
                    << workers << " workers, job " << i;
                EXPECT_FALSE(picture.opaque);
            }
            // Taken once: a second take has nothing.
            EXPECT_EQ(PictureDecoder::shared().take(*jobs[i]).surface, nullptr);
        }
    }
}

// Workers stopped with jobs still queued (fewer workers, or none for a build without threads) leave those
// jobs to be decoded by their takers.
TEST(PictureDecoderTest, JobsLeftByStoppedWorkersAreDecodedByTheirTakers) {
    WorkerCount restore;
    AssetDir assets;
    assets.writeSolidPng("solid.png", 300, 200, Rgba{10, 20, 30, 255});
    auto bytes = bytesOf(assets.path("solid.png"));
    const PictureHeader header = checkPicture(bytes->data(), bytes->size()).header;
    PictureDecoder::shared().setWorkerCount(1);
    std::vector<std::shared_ptr<PictureDecoder::Job>> jobs;
    for (int i = 0; i < 20; ++i)
        jobs.push_back(PictureDecoder::shared().start(bytes, header));
    PictureDecoder::shared().setWorkerCount(0);
    for (auto& job : jobs) {
        DecodedPicture picture = PictureDecoder::shared().take(*job);
        ASSERT_NE(picture.surface, nullptr);
        EXPECT_TRUE(picture.opaque);
        EXPECT_EQ(picture.surface->w, 300);
    }
}
