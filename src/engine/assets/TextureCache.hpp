#pragma once

#include "engine/assets/Texture.hpp"

#include <map>
#include <string>

namespace engine {

// Loaded pictures by file name. The cache holds one reference per texture; emptying it drops only those,
// so nodes that still show a texture keep drawing it.
class TextureCache {
public:
    static TextureCache& shared();
    // Loads (through the file utilities' search path) or returns the cached texture; null and a log line
    // when the file is missing or not a picture.
    Texture* addImage(const std::string& file);
    // Caches a picture already read and checked (PictureFile) under `key`, so that loading `key` later
    // (a sprite made from that name) reads nothing again; returns the cached texture as addImage does.
    Texture* addPicture(const std::string& key, PictureFile picture);
    Texture* getTextureForKey(const std::string& file) const;
    void removeTexture(Texture* texture);
    void removeTextureForKey(const std::string& file);
    void removeAllTextures();
    // Drops the textures that nothing but the cache holds (no node, frame or other owner), but for those that
    // did not decode; returns how many.
    std::size_t removeUnusedTextures();
    std::size_t size() const { return textures_.size(); }

private:
    std::map<std::string, RefPtr<Texture>> textures_;
};

} // namespace engine
