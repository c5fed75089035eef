#pragma once

// Small fixtures shared by the media tests: a temporary asset root with pictures drawn in the test,
// the trace's log lines, and pixel reads from an offscreen frame.

#include "engine/assets/FileUtils.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/base/Trace.hpp"
#include "engine/render/Renderer.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace mediatest {

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

// A fresh asset root for one test; FileUtils searches it.
class AssetDir {
public:
    AssetDir() {
        root_ = std::filesystem::temp_directory_path() /
                ("habit_media_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        engine::FileUtils::shared().setAssetRoot(root_.string());
        // Names repeat across tests, so nothing cached by an earlier test may answer for this one.
        engine::SpriteFrameCache::shared().removeSpriteFrames();
        engine::TextureCache::shared().removeAllTextures();
    }
    ~AssetDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

    void writeText(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        std::ofstream(path(relative), std::ios::binary) << text;
    }

    // A picture of `w` x `h` pixels; `pixelAt(x, y)` (top-left origin) gives each pixel.
    template <typename F> void writePng(const std::string& relative, int w, int h, F pixelAt) const {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Rgba c = pixelAt(x, y);
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
                row[x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
            }
        ASSERT_EQ(IMG_SavePNG(s, path(relative).c_str()), 0) << IMG_GetError();
        SDL_FreeSurface(s);
    }
    void writeSolidPng(const std::string& relative, int w, int h, Rgba color) const {
        writePng(relative, w, h, [&](int, int) { return color; });
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path root_;
};

// Collects the text of every `log` event while alive.
class LogCapture {
public:
    LogCapture() {
        id_ = engine::Trace::shared().addListener([this](const std::string& line) {
            if (line.find("\"ev\":\"log\"") != std::string::npos)
                lines_.push_back(line);
        });
    }
    ~LogCapture() { engine::Trace::shared().removeListener(id_); }
    bool contains(const std::string& text) const {
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    int id_ = 0;
    std::vector<std::string> lines_;
};

// Pixel of the offscreen frame at pixel (x, y), top-left origin.
inline Rgba pixel(const engine::Renderer& renderer, int x, int y) {
    SDL_Surface* s = renderer.frameSurface();
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    Rgba c{};
    SDL_GetRGBA(row[x], s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

// Pixel at design point (x, y) (origin bottom-left) of a frame whose design size equals its pixel size.
inline Rgba pixelAtPoint(const engine::Renderer& renderer, float x, float y) {
    SDL_Surface* s = renderer.frameSurface();
    return pixel(renderer, static_cast<int>(x), s->h - 1 - static_cast<int>(y));
}

inline constexpr Rgba RED{255, 0, 0, 255};
inline constexpr Rgba GREEN{0, 255, 0, 255};
inline constexpr Rgba BLUE{0, 0, 255, 255};
inline constexpr Rgba BLACK{0, 0, 0, 255};

} // namespace mediatest
