#pragma once

#include "engine/assets/PictureHeader.hpp"
#include "engine/base/Geometry.hpp"
#include "engine/base/Ref.hpp"

#include <cstddef>
#include <string>
#include <vector>

struct SDL_Surface;
struct SDL_Texture;

namespace engine {

// A picture. PNG and JPEG files pass the picture guard (PictureGuard.hpp) and are sized from their header at
// creation, and decoded on first use of their pixels (drawing, the surface, the opacity), so runs that never
// draw never decode. Other formats, and pictures beyond the pixel budget, are refused unread. The pixels are
// kept in memory and uploaded to the renderer on first draw.
class Texture : public Ref {
public:
    // PNG or JPEG bytes within the pixel budget; null (and a log line) otherwise.
    static Texture* createFromFile(const std::string& fullPath, const std::string& name);
    // Picture bytes already in memory (copied); null (and a log line) when the guard refuses them.
    static Texture* createFromData(const void* data, std::size_t size, const std::string& name);
    // Takes ownership of the surface.
    static Texture* createFromSurface(SDL_Surface* surface, const std::string& name);
    ~Texture() override;

    // Pixel size (1 pixel = 1 point).
    Size getContentSize() const;
    int getPixelsWide() const;
    int getPixelsHigh() const;
    // The name it was created under (the file name as the caller gave it).
    const std::string& getName() const { return name_; }
    // The decoded pixels (ARGB8888); null when the bytes turn out not to decode (logged once).
    SDL_Surface* getSurface() const;
    // True when every pixel is fully opaque (a JPEG, a PNG without transparency): drawn untinted, such a
    // picture needs no blending, which the software renderer copies several times faster.
    bool isOpaque() const;
    // The renderer-side texture for `renderer`, created on first use.
    SDL_Texture* textureFor(void* renderer);
    // Drops every renderer-side texture made for `renderer` (called before that renderer is destroyed).
    static void releaseRendererTextures(void* renderer);

private:
    Texture() = default;
    static Texture* createFromBytes(std::vector<char> bytes, const std::string& name);
    static Texture* adoptSurface(Texture* texture, SDL_Surface* surface);
    // Decodes the kept bytes on first call; the surface stays null when they do not decode.
    void decode() const;
    // The encoded picture until it is decoded.
    mutable std::vector<char> encoded_;
    PictureHeader::Format format_ = PictureHeader::Format::Unknown;
    mutable SDL_Surface* surface_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    void* textureRenderer_ = nullptr;
    mutable bool opaque_ = false;
    int width_ = 0;
    int height_ = 0;
    std::string name_;
};

} // namespace engine
