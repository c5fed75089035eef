#include "engine/render/MediaTestFixtures.hpp"

#include "engine/assets/PictureDecoder.hpp"
#include "engine/assets/PictureGuard.hpp"
#include "engine/assets/PictureOffload.hpp"
#include "engine/assets/PictureResidency.hpp"
#include "engine/assets/Texture.hpp"
#include "support/PictureBytes.hpp"

#include <SDL.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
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

// An offload that decodes with the program's own decoder when told to, or gives up, as the browser's
// worker might.
class FakeOffload final : public PictureOffload {
public:
    struct Entry {
        std::vector<char> bytes;
        PictureHeader header;
        State state = State::Pending;
    };
    std::map<int, Entry> entries;
    int forgotten = 0;

    int start(const std::vector<char>& bytes, const PictureHeader& header) override {
        const int id = static_cast<int>(entries.size()) + 1;
        entries[id] = Entry{bytes, header, State::Pending};
        return id;
    }
    State poll(int id) override { return entries.count(id) ? entries[id].state : State::Failed; }
    bool take(int id, void* pixels, int pitch, bool& opaque) override {
        DecodedPicture picture = PictureDecoder::decode(entries[id].bytes, entries[id].header);
        entries.erase(id);
        if (!picture.surface)
            return false;
        for (int y = 0; y < picture.surface->h; ++y)
            std::memcpy(static_cast<char*>(pixels) + y * pitch,
                        static_cast<const char*>(picture.surface->pixels) + y * picture.surface->pitch,
                        static_cast<std::size_t>(picture.surface->w) * 4);
        opaque = picture.opaque;
        return true;
    }
    void forget(int id) override { forgotten += entries.erase(id) ? 1 : 0; }
};

// Puts the decoder back without an offload.
struct OffloadInstalled {
    explicit OffloadInstalled(PictureOffload* offload) {
        PictureDecoder::shared().setWorkerCount(0);
        PictureDecoder::shared().setOffload(offload);
    }
    ~OffloadInstalled() {
        PictureDecoder::shared().setOffload(nullptr);
        PictureDecoder::shared().setWorkerCount(PictureDecoder::defaultWorkerCount());
    }
};

} // namespace

// Without workers, an offload decodes ahead: its pixels are taken once it is done; what it gives up on, and
// what is needed before it is done, the taking thread decodes itself, with the same pixels and failures.
TEST(PictureDecoderTest, AnOffloadDecodesAheadAndTheTakerCoversWhatItCannot) {
    AssetDir assets;
    assets.writePng("tile.png", 21, 9, [](int x, int y) {
        return Rgba{static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 5), 90, 255};
    });
    auto good = bytesOf(assets.path("tile.png"));
    auto cut = std::make_shared<const std::vector<char>>(good->begin(), good->begin() + 60);
    const PictureHeader header = checkPicture(good->data(), good->size()).header;
    DecodedPicture reference = PictureDecoder::decode(*good, header);
    ASSERT_NE(reference.surface, nullptr);

    FakeOffload offload;
    OffloadInstalled installed(&offload);
    PictureDecoder& decoder = PictureDecoder::shared();
    EXPECT_TRUE(decoder.decodesAhead());
    auto decoded = decoder.start(good, header);
    auto givenUp = decoder.start(good, header);
    auto needed = decoder.start(good, header);
    auto damaged = decoder.start(cut, header);
    auto dropped = decoder.start(good, header);
    ASSERT_EQ(offload.entries.size(), 5u);
    EXPECT_FALSE(decoder.isDone(*decoded));

    offload.entries[1].state = PictureOffload::State::Decoded;
    offload.entries[2].state = PictureOffload::State::Failed;
    offload.entries[4].state = PictureOffload::State::Failed;
    EXPECT_TRUE(decoder.isDecoded(*decoded));
    EXPECT_TRUE(decoder.isDone(*givenUp));
    EXPECT_FALSE(decoder.isDecoded(*givenUp));
    for (auto* job : {&decoded, &givenUp, &needed}) {
        DecodedPicture picture = decoder.take(**job);
        EXPECT_TRUE(samePixels(picture.surface, reference.surface));
        EXPECT_TRUE(picture.opaque);
        EXPECT_EQ(picture.verdict, PictureVerdict::Accepted);
    }
    DecodedPicture failure = decoder.take(*damaged);
    EXPECT_EQ(failure.surface, nullptr);
    EXPECT_EQ(failure.failure, "cannot decode");
    // A job let go of while the offload still works on it leaves nothing behind there.
    const int forgottenBefore = offload.forgotten;
    dropped.reset();
    EXPECT_EQ(offload.forgotten, forgottenBefore + 1);
    EXPECT_TRUE(offload.entries.empty());
}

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

// The made-up attack pictures are real pictures: the guard's limits, not a decoder error, stop them.
TEST(PictureDecoderTest, AttackPicturesWithinTheBudgetDecode) {
    struct Case {
        const char* what;
        std::string bytes;
        int w, h;
    };
    const Case cases[] = {
        {"progressive jpeg of 100 scans", test::progressiveJpeg(200, 120, 99), 200, 120},
        {"png with 16 zTXt chunks",
         test::withChunks(test::zeroPng(30, 20), "zTXt", test::compressedChunkData(5000), 16), 30, 20},
        {"png with a small surplus", test::zeroPngWithSurplus(30, 20, 100000), 30, 20},
    };
    for (const Case& c : cases) {
        auto bytes = std::make_shared<const std::vector<char>>(c.bytes.begin(), c.bytes.end());
        const PictureCheck check = checkPicture(bytes->data(), bytes->size());
        ASSERT_TRUE(check.accepted) << c.what << ": " << check.refusal;
        DecodedPicture picture = PictureDecoder::decode(*bytes, check.header);
        ASSERT_NE(picture.surface, nullptr) << c.what << ": " << picture.reason;
        EXPECT_EQ(picture.verdict, PictureVerdict::Accepted) << c.what;
        EXPECT_EQ(picture.surface->w, c.w) << c.what;
        EXPECT_EQ(picture.surface->h, c.h) << c.what;
    }
}

// A decode past its CPU budget is abandoned, whatever the format, and says so apart from a picture that
// does not decode: the first is refused for good, the second may be fetched again.
TEST(PictureDecoderTest, ADecodePastItsBudgetIsAbandonedAndToldApartFromADamagedPicture) {
    AssetDir assets;
    assets.writeSolidPng("solid.png", 300, 200, Rgba{10, 20, 30, 255});
    auto png = bytesOf(assets.path("solid.png"));
    const std::string jpegText = test::progressiveJpeg(256, 256, 50);
    auto jpeg = std::make_shared<const std::vector<char>>(jpegText.begin(), jpegText.end());
    for (const auto& bytes : {png, jpeg}) {
        const PictureHeader header = checkPicture(bytes->data(), bytes->size()).header;
        DecodedPicture abandoned = PictureDecoder::decode(*bytes, header, 0.0);
        EXPECT_EQ(abandoned.surface, nullptr);
        EXPECT_EQ(abandoned.failure, "abandoned");
        EXPECT_EQ(abandoned.verdict, PictureVerdict::Refused);
        EXPECT_NE(PictureDecoder::decode(*bytes, header).surface, nullptr);
    }

    // Through a texture: the verdict, one log line, and the residency's listener hears of it once.
    std::vector<std::pair<std::string, PictureVerdict>> heard;
    PictureResidency::shared().setFailureListener(
        [&](const std::string& name, PictureVerdict verdict) { heard.emplace_back(name, verdict); });
    LogCapture logs;
    Texture* cut = Texture::createFromData(png->data(), 60, "cut.png");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->verdict(), PictureVerdict::Accepted);
    EXPECT_EQ(cut->getSurface(), nullptr);
    EXPECT_EQ(cut->getSurface(), nullptr);
    EXPECT_EQ(cut->verdict(), PictureVerdict::Unreadable);
    EXPECT_TRUE(logs.contains("Texture: cannot decode cut.png"));
    PictureResidency::shared().setFailureListener(nullptr);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, "cut.png");
    EXPECT_EQ(heard[0].second, PictureVerdict::Unreadable);
}

// Where drawing does not wait (a window), a picture whose decode is under way gives no texture rather than
// holding the frame, and is drawn once its decode is done.
TEST(PictureDecoderTest, DrawingThatDoesNotWaitGetsThePictureOnceDecoded) {
    WorkerCount restore;
    PictureDecoder::shared().setWorkerCount(1);
    PictureResidency::shared().setDrawWaitsForDecodes(false);
    const std::string bytes = test::zeroPng(4096, 2048, 8, test::kRgba);
    RefPtr<Texture> texture(Texture::createFromData(bytes.data(), bytes.size(), "big.png"));
    ASSERT_TRUE(texture);
    auto renderer = Renderer::createOffscreen(Size(16, 16));
    int framesWithout = 0;
    SDL_Texture* drawn = nullptr;
    while (!(drawn = texture->textureFor(renderer->sdlRenderer()))) {
        // Left out of this frame only because its decode is under way.
        ASSERT_FALSE(texture->decodeFailed());
        ASSERT_TRUE(texture->holdsPixels());
        ++framesWithout;
        SDL_Delay(1);
    }
    PictureResidency::shared().setDrawWaitsForDecodes(true);
    int w = 0, h = 0;
    SDL_QueryTexture(drawn, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(h, 1024);
    std::cout << "frames drawn without the picture: " << framesWithout << "\n";
}

// Workers decode large pictures one at a time: the pixels in flight never pass one picture at the budget,
// while small ones still go side by side with each other.
TEST(PictureDecoderTest, TheWorkersKeepThePixelsInFlightWithinTheBudget) {
    WorkerCount restore;
    PictureDecoder::shared().setWorkerCount(3);
    const std::string bigBytes = test::zeroPng(4096, 2048, 8, test::kGrey);
    auto big = std::make_shared<const std::vector<char>>(bigBytes.begin(), bigBytes.end());
    const PictureHeader header = checkPicture(big->data(), big->size()).header;
    std::vector<std::shared_ptr<PictureDecoder::Job>> jobs;
    for (int i = 0; i < 4; ++i)
        jobs.push_back(PictureDecoder::shared().start(big, header));
    for (auto& job : jobs)
        EXPECT_NE(PictureDecoder::shared().take(*job).surface, nullptr);
    EXPECT_LE(PictureDecoder::shared().peakPixelsInFlight(), PictureDecoder::kMaxPixelsInFlight);
}
