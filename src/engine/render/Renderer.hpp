#pragma once

#include "engine/base/Color.hpp"
#include "engine/base/Geometry.hpp"

#include <memory>
#include <string>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace engine {

class Texture;

// One vertex of drawn geometry: a position in design points (origin bottom-left), a colour, a texture
// coordinate (0..1).
struct RenderVertex {
    Vec2 position;
    Color4B color;
    Vec2 uv;
};

// Draws in design points onto the frame: in a window, or headless on a software surface (for screenshots).
// Every node kind draws through these calls, which map to SDL_RenderGeometry.
class Renderer {
public:
    // A window of `frameSize` pixels titled `title`.
    static std::unique_ptr<Renderer> createWindow(const std::string& title, const Size& frameSize);
    // A software surface of `frameSize` pixels.
    static std::unique_ptr<Renderer> createOffscreen(const Size& frameSize);
    ~Renderer();

    // Start a frame: clear to black and set the design-to-pixel mapping. In a window, a frame that
    // saveScreenshot is to read after endFrame is drawn into a picture of its own and copied to the screen
    // (the window's buffer is undefined once presented); any other goes straight to the screen, which saves
    // that picture's memory and a full-screen copy.
    void beginFrame(const Size& designSize, bool forScreenshot = true);
    void endFrame();
    // A quad with corners bl, br, tr, tl (design points) showing the texture's region uv bl..tr.
    // Texture coordinates run 0..1 from the picture's top-left pixel (as the picture is stored).
    void drawQuad(Texture* texture, const Vec2 corners[4], const Vec2 uvs[4], const Color4B& color);
    void drawColorQuad(const Vec2 corners[4], const Color4B& color);
    // Triangles (three vertices each); texture may be null.
    void drawTriangles(Texture* texture, const RenderVertex* vertices, int vertexCount);
    // Writes the frame drawn last as a PNG; false (and a log line) on failure.
    bool saveScreenshot(const std::string& path);
    void resize(const Size& frameSize);
    const Size& getFrameSize() const { return frameSize_; }
    SDL_Renderer* sdlRenderer() const { return renderer_; }
    SDL_Window* sdlWindow() const { return window_; }
    // The offscreen frame's pixels (ARGB8888, complete after endFrame); null for a window.
    SDL_Surface* frameSurface() const;
    // Number of draw calls since beginFrame (benchmarks).
    unsigned long drawCalls() const { return drawCalls_; }

    struct Impl;

private:
    Renderer();
    // Draws an axis-aligned quad as a rectangle copy or fill; false when the quad is not one.
    bool drawAlignedQuad(Texture* texture, const Vec2 corners[4], const Vec2 uvs[4], const Color4B& color);
    std::unique_ptr<Impl> impl_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    void* surface_ = nullptr;
    Size frameSize_;
    Size designSize_;
    unsigned long drawCalls_ = 0;
};

} // namespace engine
