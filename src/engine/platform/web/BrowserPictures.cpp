/*
 * Routes picture decoding through the page's Module.habitPictures object. Each EM_JS function is a
 * thin bridge into it. Starting a decode gives an id, and polling, taking the pixels and
 * forgetting all go by that id, so no decode state is held here.
 */
#include "engine/platform/web/BrowserPictures.hpp"

#include "engine/assets/PictureDecoder.hpp"
#include "engine/assets/PictureOffload.hpp"

#include <emscripten.h>

// clang-format off
EM_JS(int, habit_pictures_install, (double budgetSeconds), {
    return Module.habitPictures.install(budgetSeconds) ? 1 : 0;
});
// The subarray is a view onto the program's memory, not a copy: it shows these bytes only while
// the vector lives and the memory does not grow.
EM_JS(int, habit_pictures_start, (const char* bytes, int size, int width, int height, int jpeg), {
    return Module.habitPictures.start(HEAPU8.subarray(bytes, bytes + size), width, height,
                                      jpeg ? "image/jpeg" : "image/png");
});
EM_JS(int, habit_pictures_poll, (int id), { return Module.habitPictures.poll(id); });
EM_JS(int, habit_pictures_take, (int id, void* pixels, int pitch), {
    return Module.habitPictures.take(id, pixels, pitch);
});
EM_JS(void, habit_pictures_forget, (int id), { Module.habitPictures.forget(id); });
// clang-format on

namespace engine {

namespace {

class BrowserWorkerPictures final : public PictureOffload {
public:
    int start(const std::vector<char>& bytes, const PictureHeader& header) override {
        // The bridge's last argument can name only two types: anything that is not JPEG would be
        // labelled image/png.
        if (header.format != PictureHeader::Format::Png && header.format != PictureHeader::Format::Jpeg)
            return 0;
        return habit_pictures_start(bytes.data(), static_cast<int>(bytes.size()), header.width, header.height,
                                    header.format == PictureHeader::Format::Jpeg ? 1 : 0);
    }
    State poll(int id) override {
        switch (habit_pictures_poll(id)) {
        case 0:
            return State::Pending;
        case 1:
            return State::Decoded;
        default:
            return State::Failed;
        }
    }
    bool take(int id, void* pixels, int pitch, bool& opaque) override {
        const int taken = habit_pictures_take(id, pixels, pitch);
        // The page's answer carries two facts: 1 is taken and opaque, 0 is taken but not opaque, a
        // negative number is a failure, which also leaves `opaque` false.
        opaque = taken == 1;
        return taken >= 0;
    }
    void forget(int id) override { habit_pictures_forget(id); }
};

} // namespace

void decodePicturesInBrowserWorker() {
    // Static, because the decoder is given its address and uses it after this function returns.
    static BrowserWorkerPictures pictures;
    if (habit_pictures_install(PictureBudget::kMaxDecodeCpuSeconds))
        PictureDecoder::shared().setOffload(&pictures);
}

} // namespace engine
