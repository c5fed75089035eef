#pragma once

#include "engine/base/Color.hpp"
#include "engine/base/Geometry.hpp"
#include "engine/render/RenderVertex.hpp"

#include <memory>
#include <string>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace engine {

class Texture;

// Draws in design points onto the frame: in a window, or headless on a software surface (for screenshots).
// Every node kind draws through these calls, which map to SDL_RenderGeometry.
class Renderer {
public:
    // A window of `frameSize` pixels titled `title`.
    static std::unique_ptr<Renderer> createWindow(const std::string& title, const Size& frameSize);
    // A software surface of `frameSize` pixels.
    static std::unique_ptr<Renderer> createOffscreen(const Size& frameSize);
    ~Renderer();

    // Start a frame: set the design-to-pixel mapping and begin recording the frame's draw calls. In a
    // window, a frame that saveScreenshot is to read after endFrame is drawn into a picture of its own and
    // copied to the screen (the window's buffer is undefined once presented); any other goes straight to the
    // screen, which saves that picture's memory and a full-screen copy.
    void beginFrame(const Size& designSize, bool forScreenshot = true);
    // Draws the recorded frame: clears to black, makes its calls in their order and presents it (in a
    // window) or finishes the surface.
    void endFrame();
    // True when the frame recorded since beginFrame would draw exactly what the last frame drawn did (the
    // same calls with the same pictures, at the same sizes): drawn again, it would give the same picture.
    bool frameUnchanged() const;
    // Ends the recorded frame without drawing it: a window keeps showing the last frame drawn.
    void discardFrame();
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
    // Number of draw calls the last frame drawn made (benchmarks).
    unsigned long drawCalls() const { return drawCalls_; }
    // Frames drawn by endFrame since this renderer was made (not those discarded).
    unsigned long framesDrawn() const { return framesDrawn_; }

    struct Impl;

private:
    Renderer();
    // What the public draw calls record, made on the SDL renderer when the frame is drawn.
    void makeQuad(Texture* texture, const Vec2 corners[4], const Vec2 uvs[4], const Color4B& color);
    void makeTriangles(Texture* texture, const RenderVertex* vertices, int vertexCount);
    // Draws an axis-aligned quad as a rectangle copy or fill; false when the quad is not one.
    bool drawAlignedQuad(Texture* texture, const Vec2 corners[4], const Vec2 uvs[4], const Color4B& color);
    std::unique_ptr<Impl> impl_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    void* surface_ = nullptr;
    Size frameSize_;
    Size designSize_;
    unsigned long drawCalls_ = 0;
    unsigned long framesDrawn_ = 0;
};

} // namespace engine
