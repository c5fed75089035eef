/*
 * Plays the splash as four action sequences, all started in init and timed from the same moment:
 * the curtain's fades, the jingle at 1.5 s, the menu preparation at 3.75 s and the scene change at
 * 4.0 s. None waits for another, so a change to one duration means checking the rest. The curtain
 * runs its own sequence; the layer runs the other three.
 */
#include "app/LogoScene.hpp"

#include "app/SceneFactory.hpp"
#include "app/Util.hpp"
#include "engine/action/CompositeActions.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Sprite.hpp"

using namespace engine;

Scene* LogoScene::createScene() {
    Scene* scene = Scene::create();
    LogoScene* layer = LogoScene::create();
    if (layer)
        scene->addChild(layer);
    return scene;
}

LogoScene* LogoScene::create() {
    return engine::makeAutoreleased<LogoScene>();
}

bool LogoScene::init() {
    if (!Layer::init())
        return false;

    // Black curtain: fades out to show the picture, holds, and is fully black again at 4.0 s.
    LayerColor* curtain = LayerColor::create(Color4B::BLACK, 1024, 614);
    // Order 1001 keeps the curtain above the picture at 0, so the picture shows only as the
    // curtain fades.
    addChild(curtain, 1001);
    curtain->runAction(Sequence::create(
        {FadeOut::create(1.5f), DelayTime::create(1.0f), FadeIn::create(1.5f), RemoveSelf::create()}));

    // Without the picture the splash stays empty, but the timers below still run.
    if (Sprite* splash = Sprite::create("splash.jpg")) {
        splash->setAnchorPoint(Vec2(0, 0));
        splash->setPosition(0, 0);
        addChild(splash, 0);
    }

    // The language is fixed here and copied into the callback, while isBackSound is read when the
    // jingle is due. An unset key (-1) gets the English one.
    const int isKorean = Settings::shared().getIntegerForKey("is_korean", -1);
    runAction(Sequence::create({DelayTime::create(1.5f), CallFunc::create([isKorean] {
                                    if (!Util::shared()->isBackSound)
                                        return;
                                    AudioEngine::play2d(isKorean == 1 ? "lumiq.mp3" : "lumiq_en.mp3", false,
                                                        1.0f);
                                })}));

    // Behind the black curtain, once the game's files are in (a browser holds the splash at 3.5 s until
    // they are), what the next scene opens first is made ready, one piece a frame.
    runAction(Sequence::create({DelayTime::create(3.75f), CallFunc::create([this] {
                                    // Step 0 runs at once, and its result decides whether more
                                    // steps are scheduled. The counter lives in the mutable
                                    // lambda, so successive frames ask for 1, 2, 3 and so on until
                                    // prepareMenus returns false. The scene change does not wait
                                    // for the last step.
                                    if (SceneFactory::prepareMenus(0))
                                        schedule(
                                            [this, step = std::size_t{1}](float) mutable {
                                                if (!SceneFactory::prepareMenus(step++))
                                                    unschedule("prepare_menus");
                                            },
                                            0, "prepare_menus");
                                })}));
    runAction(Sequence::create({DelayTime::create(4.0f), CallFunc::create([] {
                                    // Read at 4.0 s, not in init; an unset key counts as no
                                    // consent.
                                    bool consented =
                                        Settings::shared().getBoolForKey("isCheckPrivacy", false);
                                    Scene* next = consented ? SceneFactory::createMainScene()
                                                            : SceneFactory::createConsentScene();
                                    Director::shared().replaceScene(next);
                                })}));
    return true;
}
