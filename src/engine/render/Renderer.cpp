#include "engine/render/Renderer.hpp"

#include "engine/assets/PictureResidency.hpp"
#include "engine/assets/Texture.hpp"
#include "engine/base/Log.hpp"
#include "engine/render/FrameRecord.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

// Per-renderer scratch state kept out of the header so it needs no SDL types.
struct Renderer::Impl {
    // Reused for every draw call so a frame allocates nothing once the buffer has grown.
    std::vector<SDL_Vertex> vertices;
    // Design point -> pixel mapping of the current frame.
    float scaleX = 1;
    float scaleY = 1;
    float pixelHeight = 0;
    // In a window the frame is drawn into this target and copied to the screen at endFrame, so a
    // screenshot reads the finished frame (the window's back buffer is undefined after presenting).
    // Null when the driver has no render targets: then frames go straight to the window.
    SDL_Texture* frameTarget = nullptr;
    int targetW = 0;
    int targetH = 0;
    // Offscreen, large translucent fills (the dimming of popups, fades) are copies of an opaque picture of
    // their colour at the fill's opacity: the software renderer blends a picture without alpha channel at a
    // constant opacity about five times faster than it fills. One picture of the frame's size serves every
    // opacity and every fill size (a fill is clipped to the frame first and copies a part of it); a few
    // colours are kept.
    struct FillPicture {
        Color4B color;
        SDL_Texture* texture = nullptr;
        unsigned long lastUse = 0;
    };
    std::vector<FillPicture> fillPictures;
    unsigned long fillUses = 0;
    // The frame being recorded (beginFrame to endFrame) and the last one drawn, which it is compared with.
    FrameRecord recording;
    FrameRecord drawn;
    bool drawnValid = false;
    // A picture of the frame being drawn was left out, to come in a later frame (still decoding, or going
    // up in bands): the next frame is drawn even if its record is the same.
    bool pictureMissing = false;
    bool forScreenshot = false;
    int outputW = 0;
    int outputH = 0;

    SDL_Texture* fillPicture(SDL_Renderer* renderer, const Color4B& color, int frameW, int frameH);
    void releaseFillPictures();
};

SDL_Texture* Renderer::Impl::fillPicture(SDL_Renderer* renderer, const Color4B& color, int frameW,
                                         int frameH) {
    constexpr std::size_t kKept = 2;
    ++fillUses;
    for (FillPicture& picture : fillPictures) {
        if (picture.color.r == color.r && picture.color.g == color.g && picture.color.b == color.b) {
            picture.lastUse = fillUses;
            SDL_SetTextureAlphaMod(picture.texture, color.a);
            return picture.texture;
        }
    }
    // Filled in place (the software renderer's streaming texture is its own pixels): no second picture.
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frameW, frameH);
    void* pixels = nullptr;
    int pitch = 0;
    if (!texture || SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
        if (texture)
            SDL_DestroyTexture(texture);
        return nullptr;
    }
    const Uint32 value = (Uint32{color.r} << 16) | (Uint32{color.g} << 8) | Uint32{color.b};
    for (int y = 0; y < frameH; ++y)
        std::fill_n(
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch),
            frameW, value);
    SDL_UnlockTexture(texture);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(texture, color.a);
    if (fillPictures.size() >= kKept) {
        auto oldest = std::min_element(fillPictures.begin(), fillPictures.end(),
                                       [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; });
        SDL_DestroyTexture(oldest->texture);
        fillPictures.erase(oldest);
    }
    fillPictures.push_back(FillPicture{color, texture, fillUses});
    return texture;
}

void Renderer::Impl::releaseFillPictures() {
    for (FillPicture& picture : fillPictures)
        SDL_DestroyTexture(picture.texture);
    fillPictures.clear();
}

namespace {

SDL_Surface* asSurface(void* surface) {
    return static_cast<SDL_Surface*>(surface);
}

SDL_Surface* createFrameSurface(const Size& frameSize) {
    int w = std::max(1, static_cast<int>(std::lround(frameSize.width)));
    int h = std::max(1, static_cast<int>(std::lround(frameSize.height)));
    return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
}

SDL_Color toSdl(const Color4B& c) {
    return SDL_Color{c.r, c.g, c.b, c.a};
}

bool near(float a, float b) {
    return std::fabs(a - b) < 1e-3f;
}

// A quad whose edges run along the axes (corners bl, br, tr, tl in that order), with texture coordinates
// that run along the same axes: the shape of nearly every sprite, label and colour layer.
bool isAxisAligned(const SDL_FPoint p[4]) {
    return near(p[0].y, p[1].y) && near(p[2].y, p[3].y) && near(p[0].x, p[3].x) && near(p[1].x, p[2].x);
}

bool uvsAxisAligned(const Vec2 uv[4]) {
    for (int i = 0; i < 4; ++i)
        if (uv[i].x < -1e-4f || uv[i].x > 1.0001f || uv[i].y < -1e-4f || uv[i].y > 1.0001f)
            return false;
    return near(uv[0].y, uv[1].y) && near(uv[2].y, uv[3].y) && near(uv[0].x, uv[3].x) &&
           near(uv[1].x, uv[2].x);
}

// The texture pixels that axis-aligned texture coordinates cover, in the pixels the texture keeps (fewer
// than its size for a picture scaled down after decoding); false when they cover none.
bool sourceRect(Texture* texture, const Vec2 uvs[4], SDL_Rect& src) {
    const float texW = static_cast<float>(texture->getKeptPixelsWide());
    const float texH = static_cast<float>(texture->getKeptPixelsHigh());
    const int x0 = static_cast<int>(std::lround(std::min(uvs[0].x, uvs[1].x) * texW));
    const int x1 = static_cast<int>(std::lround(std::max(uvs[0].x, uvs[1].x) * texW));
    const int y0 = static_cast<int>(std::lround(std::min(uvs[0].y, uvs[3].y) * texH));
    const int y1 = static_cast<int>(std::lround(std::max(uvs[0].y, uvs[3].y) * texH));
    src = {x0, y0, x1 - x0, y1 - y0};
    return x1 > x0 && y1 > y0;
}

// The texture to draw `texture` with, noting in `missing` a picture left out only for now (not one that
// failed for good).
SDL_Texture* drawnTexture(Texture* texture, SDL_Renderer* renderer, bool& missing) {
    SDL_Texture* sdlTexture = texture->textureFor(renderer);
    if (!sdlTexture && !texture->decodeFailed())
        missing = true;
    return sdlTexture;
}

} // namespace

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<Renderer> Renderer::createWindow(const std::string& title, const Size& frameSize) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("Renderer: cannot start video: %s", SDL_GetError());
        return nullptr;
    }
    int w = std::max(1, static_cast<int>(std::lround(frameSize.width)));
    int h = std::max(1, static_cast<int>(std::lround(frameSize.height)));
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                          SDL_WINDOW_RESIZABLE);
    if (!window) {
        log("Renderer: cannot create window: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_Renderer* sdlRenderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!sdlRenderer)
        sdlRenderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdlRenderer) {
        log("Renderer: cannot create renderer: %s", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<Renderer> renderer(new Renderer());
    renderer->window_ = window;
    renderer->renderer_ = sdlRenderer;
    renderer->frameSize_ = Size(static_cast<float>(w), static_cast<float>(h));
    renderer->designSize_ = renderer->frameSize_;
    SDL_SetRenderDrawBlendMode(sdlRenderer, SDL_BLENDMODE_BLEND);
    return renderer;
}

std::unique_ptr<Renderer> Renderer::createOffscreen(const Size& frameSize) {
    SDL_Surface* surface = createFrameSurface(frameSize);
    if (!surface) {
        log("Renderer: cannot create surface: %s", SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* sdlRenderer = SDL_CreateSoftwareRenderer(surface);
    if (!sdlRenderer) {
        log("Renderer: cannot create software renderer: %s", SDL_GetError());
        SDL_FreeSurface(surface);
        return nullptr;
    }
    std::unique_ptr<Renderer> renderer(new Renderer());
    renderer->renderer_ = sdlRenderer;
    renderer->surface_ = surface;
    renderer->frameSize_ = Size(static_cast<float>(surface->w), static_cast<float>(surface->h));
    renderer->designSize_ = renderer->frameSize_;
    SDL_SetRenderDrawBlendMode(sdlRenderer, SDL_BLENDMODE_BLEND);
    // Fades and the dimming of popups are black: their fill picture is made here rather than in the first
    // frame of the first fade.
    renderer->impl_->fillPicture(sdlRenderer, Color4B{0, 0, 0, 255}, surface->w, surface->h);
    return renderer;
}

Renderer::~Renderer() {
    // Textures uploaded to this renderer die with it; tell them first so none keeps a dangling handle.
    PictureResidency::shared().rendererGone(renderer_);
    impl_->releaseFillPictures();
    if (impl_->frameTarget)
        SDL_DestroyTexture(impl_->frameTarget);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (surface_)
        SDL_FreeSurface(asSurface(surface_));
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void Renderer::beginFrame(const Size& designSize, bool forScreenshot) {
    designSize_ = designSize;
    int outW = static_cast<int>(frameSize_.width);
    int outH = static_cast<int>(frameSize_.height);
    // A window's drawable may differ from its logical size (high-DPI); map onto what is really drawn.
    if (window_) {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    }
    impl_->scaleX = designSize.width > 0 ? static_cast<float>(outW) / designSize.width : 1.0f;
    impl_->scaleY = designSize.height > 0 ? static_cast<float>(outH) / designSize.height : 1.0f;
    impl_->pixelHeight = static_cast<float>(outH);
    impl_->outputW = outW;
    impl_->outputH = outH;
    impl_->forScreenshot = forScreenshot;
    impl_->recording.begin(designSize, outW, outH);
}

void Renderer::endFrame() {
    drawCalls_ = 0;
    if (window_) {
        const int outW = impl_->outputW, outH = impl_->outputH;
        if (!impl_->forScreenshot && impl_->frameTarget) {
            SDL_DestroyTexture(impl_->frameTarget);
            impl_->frameTarget = nullptr;
        }
        if (impl_->forScreenshot && SDL_RenderTargetSupported(renderer_)) {
            if (!impl_->frameTarget || impl_->targetW != outW || impl_->targetH != outH) {
                if (impl_->frameTarget)
                    SDL_DestroyTexture(impl_->frameTarget);
                impl_->frameTarget = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                                       SDL_TEXTUREACCESS_TARGET, outW, outH);
                impl_->targetW = outW;
                impl_->targetH = outH;
            }
            if (impl_->frameTarget)
                SDL_SetRenderTarget(renderer_, impl_->frameTarget);
        }
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    impl_->pictureMissing = false;
    const std::vector<RenderVertex>& vertices = impl_->recording.vertices();
    for (const FrameRecord::Command& command : impl_->recording.commands()) {
        if (command.triangles)
            makeTriangles(command.texture, vertices.data() + command.firstVertex,
                          static_cast<int>(command.vertexCount));
        else
            makeQuad(command.texture, command.corners, command.uvs, command.color);
    }
    if (window_) {
        if (impl_->frameTarget) {
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, impl_->frameTarget, nullptr, nullptr);
        }
        SDL_RenderPresent(renderer_);
    } else
        SDL_RenderFlush(renderer_); // the surface holds the finished frame from here on
    std::swap(impl_->recording, impl_->drawn);
    impl_->drawnValid = !impl_->pictureMissing;
    ++framesDrawn_;
}

bool Renderer::frameUnchanged() const {
    return impl_->drawnValid && impl_->recording.sameAs(impl_->drawn);
}

void Renderer::discardFrame() {
    drawCalls_ = 0;
}

void Renderer::drawQuad(Texture* texture, const Vec2 corners[4], const Vec2 uvs[4], const Color4B& color) {
    impl_->recording.addQuad(texture, corners, uvs, color);
}

void Renderer::drawTriangles(Texture* texture, const RenderVertex* vertices, int vertexCount) {
    if (!vertices || vertexCount < 3)
        return;
    impl_->recording.addTriangles(texture, vertices, vertexCount - vertexCount % 3);
}

void Renderer::makeQuad(Texture* texture, const Vec2 corners[4], const Vec2 uvs[4], const Color4B& color) {
    if (drawAlignedQuad(texture, corners, uvs, color))
        return;
    // SDL 2.26's software renderer reads past its buffers when one textured triangle spans a large part of
    // the surface (a full-screen picture crashes a headless screenshot). Offscreen, big textured quads are
    // therefore drawn as a grid of smaller ones; the quads are parallelograms, so the split is exact.
    if (surface_ && texture) {
        constexpr float kMaxPiecePixels = 256;
        float spanX = std::max(std::hypot((corners[1] - corners[0]).x * impl_->scaleX,
                                          (corners[1] - corners[0]).y * impl_->scaleY),
                               std::hypot((corners[2] - corners[3]).x * impl_->scaleX,
                                          (corners[2] - corners[3]).y * impl_->scaleY));
        float spanY = std::max(std::hypot((corners[3] - corners[0]).x * impl_->scaleX,
                                          (corners[3] - corners[0]).y * impl_->scaleY),
                               std::hypot((corners[2] - corners[1]).x * impl_->scaleX,
                                          (corners[2] - corners[1]).y * impl_->scaleY));
        int piecesX = std::clamp(static_cast<int>(std::ceil(spanX / kMaxPiecePixels)), 1, 64);
        int piecesY = std::clamp(static_cast<int>(std::ceil(spanY / kMaxPiecePixels)), 1, 64);
        if (piecesX > 1 || piecesY > 1) {
            auto lerp = [](const Vec2* q, float fx, float fy) {
                Vec2 bottom = q[0] + (q[1] - q[0]) * fx;
                Vec2 top = q[3] + (q[2] - q[3]) * fx;
                return bottom + (top - bottom) * fy;
            };
            for (int j = 0; j < piecesY; ++j) {
                for (int i = 0; i < piecesX; ++i) {
                    float x0 = static_cast<float>(i) / piecesX, x1 = static_cast<float>(i + 1) / piecesX;
                    float y0 = static_cast<float>(j) / piecesY, y1 = static_cast<float>(j + 1) / piecesY;
                    Vec2 pieceCorners[4] = {lerp(corners, x0, y0), lerp(corners, x1, y0),
                                            lerp(corners, x1, y1), lerp(corners, x0, y1)};
                    Vec2 pieceUvs[4] = {lerp(uvs, x0, y0), lerp(uvs, x1, y0), lerp(uvs, x1, y1),
                                        lerp(uvs, x0, y1)};
                    RenderVertex piece[6];
                    static constexpr int pieceOrder[6] = {0, 1, 2, 0, 2, 3};
                    for (int k = 0; k < 6; ++k)
                        piece[k] = RenderVertex{pieceCorners[pieceOrder[k]], color, pieceUvs[pieceOrder[k]]};
                    makeTriangles(texture, piece, 6);
                }
            }
            return;
        }
    }
    RenderVertex quad[6];
    static constexpr int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        quad[i] = RenderVertex{corners[order[i]], color, uvs[order[i]]};
    makeTriangles(texture, quad, 6);
}

namespace {

// Puts a tint on a texture for the copies queued until the returned guard ends (SDL takes the tint and
// blend mode of a copy when it is queued); triangles carry their own colours, so everything is put back.
class CopyState {
public:
    CopyState(SDL_Texture* texture, const Color4B& color, bool opaquePicture) : texture_(texture) {
        tinted_ = color.r != 255 || color.g != 255 || color.b != 255 || color.a != 255;
        if (tinted_) {
            SDL_SetTextureColorMod(texture_, color.r, color.g, color.b);
            SDL_SetTextureAlphaMod(texture_, color.a);
        }
        // An opaque picture at full opacity looks the same blended or not; unblended it is a plain copy.
        unblended_ = color.a == 255 && opaquePicture;
        if (unblended_)
            SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    }
    ~CopyState() {
        if (unblended_)
            SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
        if (tinted_) {
            SDL_SetTextureColorMod(texture_, 255, 255, 255);
            SDL_SetTextureAlphaMod(texture_, 255);
        }
    }
    CopyState(const CopyState&) = delete;
    CopyState& operator=(const CopyState&) = delete;

private:
    SDL_Texture* texture_;
    bool tinted_ = false;
    bool unblended_ = false;
};

// A textured quad that is a rotated (or mirrored) rectangle showing an axis-aligned rectangle of the
// picture, drawn as one rotated copy: in the software renderer about twice as fast as its two triangles.
bool drawRotatedRectangle(SDL_Renderer* renderer, Texture* texture, const SDL_FPoint p[4], const Vec2 uvs[4],
                          const Color4B& color, unsigned long& drawCalls, bool& pictureMissing) {
    if (!uvsAxisAligned(uvs))
        return false;
    const float e1x = p[1].x - p[0].x, e1y = p[1].y - p[0].y;
    const float e2x = p[3].x - p[0].x, e2y = p[3].y - p[0].y;
    const float w = std::hypot(e1x, e1y), h = std::hypot(e2x, e2y);
    if (w < 1 || h < 1)
        return false;
    const bool rectangle = std::fabs(e1x * e2x + e1y * e2y) <= 1e-3f * w * h &&
                           near(p[2].x, p[0].x + e1x + e2x) && near(p[2].y, p[0].y + e1y + e2y);
    if (!rectangle)
        return false;
    SDL_Rect src;
    if (!sourceRect(texture, uvs, src))
        return false;
    SDL_Texture* sdlTexture = drawnTexture(texture, renderer, pictureMissing);
    if (!sdlTexture)
        return true;
    // Pixel y runs down: an unmirrored quad has its second edge (bl -> tl) turning left of the first.
    const bool mirrored = e1x * e2y - e1y * e2x > 0;
    int flip = SDL_FLIP_NONE;
    if (uvs[1].x < uvs[0].x)
        flip |= SDL_FLIP_HORIZONTAL;
    if ((uvs[3].y > uvs[0].y) != mirrored)
        flip |= SDL_FLIP_VERTICAL;
    const double angle = std::atan2(e1y, e1x) * 180.0 / M_PI;
    const float cx = (p[0].x + p[2].x) / 2, cy = (p[0].y + p[2].y) / 2;
    SDL_FRect dst{cx - w / 2, cy - h / 2, w, h};
    CopyState state(sdlTexture, color, texture->isOpaque());
    if (SDL_RenderCopyExF(renderer, sdlTexture, &src, &dst, angle, nullptr,
                          static_cast<SDL_RendererFlip>(flip)) == 0)
        ++drawCalls;
    return true;
}

} // namespace

bool Renderer::drawAlignedQuad(Texture* texture, const Vec2 corners[4], const Vec2 uvs[4],
                               const Color4B& color) {
    // An axis-aligned quad is a rectangle copy (or fill): SDL blits those directly, several times faster
    // than rasterising two triangles in the software renderer. Anything else (rotated, skewed, texture
    // coordinates that are not a rectangle of the picture) falls back to triangles.
    if (!renderer_)
        return true;
    SDL_FPoint p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = SDL_FPoint{corners[i].x * impl_->scaleX, impl_->pixelHeight - corners[i].y * impl_->scaleY};
    if (!isAxisAligned(p))
        return texture &&
               drawRotatedRectangle(renderer_, texture, p, uvs, color, drawCalls_, impl_->pictureMissing);
    SDL_FRect dst{std::min(p[0].x, p[1].x), std::min(p[0].y, p[3].y), std::fabs(p[1].x - p[0].x),
                  std::fabs(p[3].y - p[0].y)};
    if (dst.w < 1e-3f || dst.h < 1e-3f)
        return true; // covers no pixel, as its triangles would not
    if (!texture) {
        const int w = static_cast<int>(std::lround(dst.w)), h = static_cast<int>(std::lround(dst.h));
        if (surface_ && color.a < 255 && w * h >= 256 * 256) {
            // What lies outside the frame is not drawn anyway; the part inside is an unscaled copy.
            const float frameW = static_cast<float>(asSurface(surface_)->w);
            const float frameH = static_cast<float>(asSurface(surface_)->h);
            const float x0 = std::max(dst.x, 0.0f), y0 = std::max(dst.y, 0.0f);
            const float x1 = std::min(dst.x + dst.w, frameW), y1 = std::min(dst.y + dst.h, frameH);
            if (x1 <= x0 || y1 <= y0)
                return true;
            const SDL_FRect inside{x0, y0, x1 - x0, y1 - y0};
            const SDL_Rect part{0, 0,
                                std::min(static_cast<int>(std::lround(inside.w)), static_cast<int>(frameW)),
                                std::min(static_cast<int>(std::lround(inside.h)), static_cast<int>(frameH))};
            SDL_Texture* picture =
                part.w > 0 && part.h > 0
                    ? impl_->fillPicture(renderer_, color, static_cast<int>(frameW), static_cast<int>(frameH))
                    : nullptr;
            if (picture) {
                if (SDL_RenderCopyF(renderer_, picture, &part, &inside) == 0)
                    ++drawCalls_;
                return true;
            }
        }
        SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
        // An opaque fill covers what is below whatever the blending: unblended it is a plain memory fill.
        if (color.a == 255)
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        if (SDL_RenderFillRectF(renderer_, &dst) == 0)
            ++drawCalls_;
        if (color.a == 255)
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        return true;
    }
    if (!uvsAxisAligned(uvs))
        return false;
    SDL_Rect src;
    if (!sourceRect(texture, uvs, src))
        return false;
    SDL_Texture* sdlTexture = drawnTexture(texture, renderer_, impl_->pictureMissing);
    if (!sdlTexture)
        return true;
    int flip = SDL_FLIP_NONE;
    if ((p[1].x - p[0].x) * (uvs[1].x - uvs[0].x) < 0)
        flip |= SDL_FLIP_HORIZONTAL;
    if ((p[3].y - p[0].y) * (uvs[3].y - uvs[0].y) < 0)
        flip |= SDL_FLIP_VERTICAL;
    CopyState state(sdlTexture, color, texture->isOpaque());
    int failed = flip == SDL_FLIP_NONE ? SDL_RenderCopyF(renderer_, sdlTexture, &src, &dst)
                                       : SDL_RenderCopyExF(renderer_, sdlTexture, &src, &dst, 0, nullptr,
                                                           static_cast<SDL_RendererFlip>(flip));
    if (failed == 0)
        ++drawCalls_;
    return true;
}

void Renderer::drawColorQuad(const Vec2 corners[4], const Color4B& color) {
    static constexpr Vec2 noUv[4] = {};
    drawQuad(nullptr, corners, noUv, color);
}

void Renderer::makeTriangles(Texture* texture, const RenderVertex* vertices, int vertexCount) {
    if (!renderer_ || !vertices || vertexCount < 3)
        return;
    vertexCount -= vertexCount % 3;
    SDL_Texture* sdlTexture = nullptr;
    if (texture) {
        sdlTexture = drawnTexture(texture, renderer_, impl_->pictureMissing);
        if (!sdlTexture)
            return;
    }
    auto& out = impl_->vertices;
    out.resize(static_cast<std::size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        const RenderVertex& v = vertices[i];
        out[i].position.x = v.position.x * impl_->scaleX;
        out[i].position.y = impl_->pixelHeight - v.position.y * impl_->scaleY;
        out[i].color = toSdl(v.color);
        out[i].tex_coord.x = v.uv.x;
        out[i].tex_coord.y = v.uv.y;
    }
    if (SDL_RenderGeometry(renderer_, sdlTexture, out.data(), vertexCount, nullptr, 0) == 0)
        ++drawCalls_;
}

bool Renderer::saveScreenshot(const std::string& path) {
    if (!renderer_)
        return false;
    SDL_Surface* shot = nullptr;
    bool ownShot = false;
    if (surface_) {
        SDL_RenderFlush(renderer_);
        shot = asSurface(surface_);
    } else {
        SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
        if (impl_->frameTarget)
            SDL_SetRenderTarget(renderer_, impl_->frameTarget);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        ownShot = true;
        bool read = shot && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                                                 shot->pitch) == 0;
        SDL_SetRenderTarget(renderer_, previous);
        if (shot && !read) {
            log("Renderer: cannot read pixels: %s", SDL_GetError());
            SDL_FreeSurface(shot);
            return false;
        }
    }
    if (!shot) {
        log("Renderer: cannot create screenshot surface: %s", SDL_GetError());
        return false;
    }
    bool ok = IMG_SavePNG(shot, path.c_str()) == 0;
    if (!ok)
        log("Renderer: cannot write %s: %s", path.c_str(), SDL_GetError());
    if (ownShot)
        SDL_FreeSurface(shot);
    return ok;
}

void Renderer::resize(const Size& frameSize) {
    if (window_) {
        int w = std::max(1, static_cast<int>(std::lround(frameSize.width)));
        int h = std::max(1, static_cast<int>(std::lround(frameSize.height)));
        int curW = 0, curH = 0;
        SDL_GetWindowSize(window_, &curW, &curH);
        if (curW != w || curH != h)
            SDL_SetWindowSize(window_, w, h);
        frameSize_ = Size(static_cast<float>(w), static_cast<float>(h));
        return;
    }
    // Offscreen: a new surface and software renderer of the new size.
    SDL_Surface* surface = createFrameSurface(frameSize);
    SDL_Renderer* sdlRenderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!sdlRenderer) {
        log("Renderer: cannot resize to %gx%g: %s", frameSize.width, frameSize.height, SDL_GetError());
        if (surface)
            SDL_FreeSurface(surface);
        return;
    }
    PictureResidency::shared().rendererGone(renderer_);
    impl_->releaseFillPictures();
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(asSurface(surface_));
    renderer_ = sdlRenderer;
    surface_ = surface;
    impl_->drawnValid = false; // the new surface holds no frame yet
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    frameSize_ = Size(static_cast<float>(surface->w), static_cast<float>(surface->h));
}

SDL_Surface* Renderer::frameSurface() const {
    return asSurface(surface_);
}

} // namespace engine
