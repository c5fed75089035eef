#pragma once

#include "engine/base/Geometry.hpp"
#include "engine/base/Ref.hpp"

#include <cstddef>
#include <string>

struct SDL_Surface;
struct SDL_Texture;

namespace engine {

// A decoded picture. Keeps the pixels in memory and uploads them to the renderer on first draw.
class Texture : public Ref {
public:
    // Decodes PNG or JPEG bytes; null when they are not a picture.
    static Texture* createFromFile(const std::string& fullPath, const std::string& name);
    // Decodes picture bytes already in memory; null (and a log line) when they are not a picture.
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
    SDL_Surface* getSurface() const { return surface_; }
    // True when every pixel is fully opaque (a JPEG, a PNG without transparency): drawn untinted, such a
    // picture needs no blending, which the software renderer copies several times faster.
    bool isOpaque() const { return opaque_; }
    // The renderer-side texture for `renderer`, created on first use.
    SDL_Texture* textureFor(void* renderer);
    // Drops every renderer-side texture made for `renderer` (called before that renderer is destroyed).
    static void releaseRendererTextures(void* renderer);

private:
    Texture() = default;
    SDL_Surface* surface_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    void* textureRenderer_ = nullptr;
    bool opaque_ = false;
    std::string name_;
};

} // namespace engine
