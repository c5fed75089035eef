/*
 * Maps the name a caller asked with to its loaded texture, so a repeated request gets the same
 * object back before any path lookup or decoding. Both ways of adding look in the map first and
 * store only a texture that was really created, so a failed load leaves no entry and is attempted
 * again on the next request.
 */
#include "engine/assets/TextureCache.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/Log.hpp"

namespace engine {

TextureCache& TextureCache::shared() {
    static TextureCache cache;
    return cache;
}

Texture* TextureCache::addImage(const std::string& file) {
    if (Texture* cached = getTextureForKey(file))
        return cached;
    if (file.empty()) {
        log("TextureCache: empty file name");
        return nullptr;
    }
    std::string fullPath = FileUtils::shared().fullPathForFilename(file);
    if (fullPath.empty()) {
        log("TextureCache: cannot find %s", file.c_str());
        return nullptr;
    }
    Texture* texture = Texture::createFromFile(fullPath, file);
    if (!texture)
        return nullptr;
    // Keyed by the name as asked for, not the resolved path: two spellings of one file give two
    // textures.
    textures_[file] = texture;
    return texture;
}

// If the key is already cached, the picture passed in is discarded, even when its bytes differ.
Texture* TextureCache::addPicture(const std::string& key, PictureFile picture) {
    if (Texture* cached = getTextureForKey(key))
        return cached;
    Texture* texture = Texture::createFromPicture(std::move(picture), key);
    if (texture)
        textures_[key] = texture;
    return texture;
}

Texture* TextureCache::getTextureForKey(const std::string& file) const {
    auto it = textures_.find(file);
    return it == textures_.end() ? nullptr : it->second.get();
}

void TextureCache::removeTexture(Texture* texture) {
    if (!texture)
        return;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.get() == texture)
            it = textures_.erase(it);
        else
            ++it;
    }
}

void TextureCache::removeTextureForKey(const std::string& file) {
    textures_.erase(file);
}

std::size_t TextureCache::removeUnusedTextures() {
    std::size_t removed = 0;
    // A count of 1 is the cache's own reference. Taking the iterator that erase returns keeps the
    // walk valid.
    for (auto it = textures_.begin(); it != textures_.end();) {
        // One that did not decode stays: made again, it would say so in the log again.
        if (it->second->getReferenceCount() == 1 && !it->second->decodeFailed()) {
            it = textures_.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

void TextureCache::removeAllTextures() {
    textures_.clear();
}

} // namespace engine
