#pragma once

#include "engine/assets/SpriteFrame.hpp"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// Sprite frames by name, filled from property-list sprite sheets (format 2/3 "frames" + "metadata").
// Holds one reference per frame; removing frames never invalidates a sprite that shows one.
class SpriteFrameCache {
public:
    static SpriteFrameCache& shared();
    // Reads the sheet and its picture (the metadata's "textureFileName", else the plist name with .png);
    // a missing or malformed file logs and adds nothing.
    void addSpriteFramesWithFile(const std::string& plist);
    void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    // The same from the sheet's bytes already in memory; `plist` names the sheet in the cache and the log.
    void addSpriteFramesWithData(const std::string& plist, const char* data, std::size_t size,
                                 const std::string& textureFile);
    // The same ahead, in a frame with time to spare, so the scene's own call finds the sheet loaded. Silent:
    // a sheet or picture that is missing, or a sheet with any problem, is left unloaded for that call to log.
    void prepareSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null when the name is unknown.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeSpriteFrameByName(const std::string& name);
    // Removes the frames that this sheet added.
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrames();
    std::size_t size() const { return frames_.size(); }

private:
    // Hashed: every sprite made from a frame name and every sheet look names up, and nothing walks it.
    std::unordered_map<std::string, RefPtr<SpriteFrame>> frames_;
    std::map<std::string, std::vector<std::string>> framesOfFile_;
};

} // namespace engine
