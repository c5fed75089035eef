/*
 * Finds, reads and opens font files on demand and hands out light Font views of the faces it owns.
 * A request passes through the library check, the path lookup, the open faces and the loaded
 * bytes, and stops at the first failure with an empty Font.
 */
#include "engine/render/FontCache.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/Log.hpp"
#include "engine/render/FontFace.hpp"
#include "engine/render/TtfLibrary.hpp"

namespace engine {

FontCache& FontCache::shared() {
    static FontCache cache;
    return cache;
}

FontCache::~FontCache() {
    clear();
}

Font FontCache::font(const std::string& file, int pointSize, int outline) {
    if (pointSize < 1)
        pointSize = 1;
    if (outline < 0)
        outline = 0;
    // SDL_ttf opens with the first font asked for (TtfLibrary); without it no text is drawn.
    const TtfLibrary& ttf = ttfLibrary();
    if (!ttf.loaded()) {
        if (!reportedNoLibrary_)
            log("FontCache: cannot open SDL_ttf, no text is drawn: %s", ttf.problem.c_str());
        reportedNoLibrary_ = true;
        return {};
    }
    if (!ttf.TTF_WasInit() && ttf.TTF_Init() != 0) {
        log("FontCache: cannot start SDL_ttf: %s", SDL_GetError());
        return {};
    }
    std::string path = FileUtils::shared().fullPathForFilename(file);
    if (path.empty()) {
        // Recorded under the caller's name for the file. Only the log line is held back: the
        // lookup runs again each time, so a file that appears later is found.
        if (!reportedMissing_[file])
            log("FontCache: cannot find font %s", file.c_str());
        reportedMissing_[file] = true;
        return {};
    }
    // The point size is not part of the key: sizes 20 and 32 of one file share a face, while
    // outline 2 opens another.
    Key key{path, outline};
    if (auto it = faces_.find(key); it != faces_.end())
        return Font(it->second.get(), pointSize);

    // A file's bytes are read once for its faces with and without outline; each face keeps them alive.
    std::shared_ptr<const std::vector<char>>& bytes = files_[path];
    if (!bytes) {
        auto data = std::make_shared<const std::vector<char>>(FileUtils::shared().getDataFromFile(path));
        if (data->empty()) {
            // The lookup above has already added an empty entry for this path. Erasing it ends the
            // life of `bytes`, which must not be used afterwards.
            files_.erase(path);
            log("FontCache: cannot read font %s", file.c_str());
            return {};
        }
        bytes = std::move(data);
    }
    std::string error;
    // Hinting is fixed here: a face already open keeps its own when setHinted changes.
    std::unique_ptr<FontFace> face = FontFace::open(bytes, pointSize, outline, hinted_, error);
    if (!face) {
        log("FontCache: %s is not a font: %s", file.c_str(), error.c_str());
        return {};
    }
    // Taken before the move below, which leaves `face` empty.
    FontFace* opened = face.get();
    faces_[key] = std::move(face);
    return Font(opened, pointSize);
}

// Looking the path up first keeps font() from logging a missing file and marking it as reported,
// which would silence the line for a real label.
void FontCache::prepare(const std::string& file) {
    // The size matters not: the face serves every size.
    if (!FileUtils::shared().fullPathForFilename(file).empty())
        font(file, 20);
}

// Fonts handed out earlier point at freed faces after this. Missing files may be logged again, but
// a missing SDL_ttf is not.
void FontCache::clear() {
    faces_.clear();
    files_.clear();
    reportedMissing_.clear();
}

} // namespace engine
