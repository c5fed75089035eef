#pragma once

#include "engine/assets/PictureFile.hpp"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// The cache of the pictures the service names: one file each, directly in the writable directory, named after
// its URL. Every reader and writer of the cache goes through here, so the name rule, the test of a usable
// cached picture and the guarded store exist once. Its upkeep (ages, size, refusals, pictures that do not
// decode) is PictureCacheIndex's. Main thread only.
class PictureCache {
public:
    // The cache name of a picture URL: what follows the last "/" before the first ".png", to the end of the
    // URL. "" when there is none, or when it is not safe as one plain file name in the cache folder (at most
    // 255 bytes; no "/", "\", control byte or DEL; no leading "." or "-").
    static std::string nameForUrl(const std::string& url);
    // The cache file of `name`; "" when `name` is not one the rule gives.
    static std::string pathOf(const std::string& name);
    // True when the cache holds, under `name`, a picture the game can show: the file is there and passes the
    // picture guard. A file that does not (one an earlier version stored unchecked) counts as absent and is
    // never decoded.
    static bool has(const std::string& name);
    // The cached picture under `name`, read once and checked once: whoever shows it hands this on
    // (engine::Texture::createFromPicture, engine::TextureCache::addPicture), so nothing reads it again. Not
    // accepted when `name` is not one the rule gives, the file is missing or the guard refuses it.
    static engine::PictureFile load(const std::string& name);
    // Keeps `bytes` under `name` when the picture guard accepts them (a PNG or JPEG within the pixel budget),
    // written atomically: a crash leaves the old file or the new one. False, with one log line, when the name
    // or the bytes are refused or the file cannot be written.
    static bool store(const std::string& name, const std::vector<char>& bytes);

    // The cache's upkeep (PictureCacheIndex): a start-up answer named these pictures and event rest keys at
    // this time of the service's clock; what answers stopped naming long ago is removed.
    static void noteAnswer(const std::deque<std::string>& queue, std::size_t firstUrl,
                           const std::vector<std::string>& eventKeys, double serviceTimeMs);
    // True when the picture under `name` is to be fetched: not cached, not refused by the guard before while
    // the answers kept naming it, and within the cache's size.
    static bool needsDownload(const std::string& name);
};
