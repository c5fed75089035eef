#pragma once

#include "engine/assets/PictureGuard.hpp"

#include <memory>
#include <string>
#include <vector>

namespace engine {

// Picture bytes read once with the guard's verdict on them: whoever checks a picture hands this on to
// whoever shows it (Texture::createFromPicture, TextureCache::addPicture), so one use reads the file once
// and checks it once.
struct PictureFile {
    // The bytes as read; empty when the file could not be read.
    std::shared_ptr<const std::vector<char>> bytes;
    PictureCheck check;

    bool accepted() const { return check.accepted; }
    // Reads `path` (a regular file within the asset size limit) and checks it; an unreadable file is
    // Unreadable with the reason "cannot read the file".
    static PictureFile read(const std::string& path);
    // Checks bytes already in memory (taken over).
    static PictureFile of(std::vector<char> bytes);
};

} // namespace engine
