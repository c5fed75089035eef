#include "engine/platform/EngineReset.hpp"

#include "engine/assets/Animation.hpp"
#include "engine/assets/FileWriter.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/audio/SoundPause.hpp"
#include "engine/base/Ref.hpp"
#include "engine/http/HttpClient.hpp"
#include "engine/platform/Application.hpp"
#include "engine/render/FontCache.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Skeleton.hpp"

namespace engine {

void resetEngineState() {
    // Requests first: a handler run later would reach scenes that are about to go.
    HttpClient::shared().shutdown();
    HttpClient::shared().setLimits(HttpLimits{});
    // Ends the running scene (its nodes still unregister from live managers), then fresh managers.
    Director::shared().reset();
    SoundPause::drop(SoundPause::Reason::BACKGROUND);
    SoundPause::drop(SoundPause::Reason::GAME);
    AudioEngine::reset();
    // Nodes that still show a frame or a texture keep their own references; the caches only let go of theirs.
    SpriteFrameCache::shared().removeSpriteFrames();
    AnimationCache::shared().removeAll();
    TextureCache::shared().removeAllTextures();
    FontCache::shared().clear();
    Skeleton::dropPreparedFiles();
    // Writes still on their way are finished (and traced) before the store forgets its values.
    FileWriter::shared().setDeferred(false);
    Settings::shared().clear();
    setExitHandler(nullptr);
    clearExitRequest();
    AutoreleasePool::shared().drain();
}

} // namespace engine
