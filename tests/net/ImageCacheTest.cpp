#include "NetFixture.hpp"
#include "engine/assets/PictureGuard.hpp"

#include "app/PictureCache.hpp"
#include "app/PictureCacheIndex.hpp"
#include "support/Files.hpp"

#include <map>

namespace nettest {
namespace {

class ImageCacheTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        server_.emplace([this](const httplib::Request& request, httplib::Response& response) {
            if (auto chosen = served_.find(request.path); chosen != served_.end()) {
                response.set_content(chosen->second, "image/png");
                return;
            }
            if (request.path.rfind("/status/", 0) == 0) {
                response.status = std::stoi(request.path.substr(8));
                return;
            }
            if (request.path.find("notpng") != std::string::npos) {
                response.set_content("<html>hello</html>", "text/html");
                return;
            }
            response.set_content(pngBytes(request.target), "image/png");
        });
    }
    std::string url(const std::string& path) const { return server_->base() + path; }
    void run(std::vector<std::string> urls) {
        CommonRPC* rpc = CommonRPC::getInstance();
        rpc->imageQueue.insert(rpc->imageQueue.end(), urls.begin(), urls.end());
        rpc->resultCallback = [this](bool ok) { outcomes_.push_back(ok); };
        rpc->requestImageDownload();
        pump();
    }
    std::string cached(const std::string& name) const { return test::readFile(cacheDir_ + name); }
    // Bytes for a path, chosen before the exchange (the server thread only reads them).
    std::map<std::string, std::string> served_;
    std::optional<LoopbackServer> server_;
};

// What the game can show, no more: bytes the picture guard refuses (bombs, other formats, no size) are never
// cached, and JPEG bytes, which the game shows, are cached like PNG ones.
TEST_F(ImageCacheTest, OnlyPicturesTheGameCanShowAreCached) {
    const std::string jpeg = test::readFile(std::string(HABIT_ASSETS_DIR) + "/game5_0/dabbin/01_back.jpg");
    const std::string inside = test::zeroPng(engine::PictureBudget::kMaxSide, 1024, 8, test::kRgba, 1);
    struct Case {
        const char* what;
        std::string bytes;
        bool cached;
    };
    const Case cases[] = {
        {"png", pngBytes(), true},
        {"jpeg", jpeg, true},
        {"png at the budget", inside, true},
        {"24000 x 23000 RGBA png", test::zeroPng(24000, 23000, 8, test::kRgba, 2), false},
        {"16000 x 16000 RGBA png", test::zeroPng(16000, 16000, 8, test::kRgba, 2), false},
        {"30000 x 30000 1-bit png", test::zeroPng(30000, 30000, 1, test::kGrey, 2), false},
        {"png one pixel over the side", test::zeroPng(engine::PictureBudget::kMaxSide + 1, 1), false},
        {"65535 x 65535 progressive jpeg", test::jpegWithFrame(0xC2, 65535, 65535), false},
        {"png cut inside its header", pngBytes().substr(0, 20), false},
        {"gif", std::string("GIF89a\x01\0\x01\0\0\0\0;", 14), false},
        {"html", "<html>maintenance</html>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetState();
        std::filesystem::remove(cacheDir_ + "event.png");
        std::filesystem::remove(cacheDir_ + PictureCacheIndex::kIndexFileName); // no refusal remembered
        served_["/pic/event.png"] = c.bytes;
        run({url("/pic/event.png")});
        EXPECT_EQ(outcomes_, std::vector<bool>{true});
        EXPECT_EQ(cacheHas("event.png"), c.cached);
        EXPECT_EQ(engine::Settings::shared().getBoolForKey("event.png", false), c.cached);
        if (c.cached) {
            EXPECT_EQ(cached("event.png"), c.bytes);
        }
        EXPECT_EQ(countLog("PICTURE REFUSED :: event.png"), c.cached ? 0 : 1);
    }
}

// A file an earlier version cached without the guard (a bomb, bytes that are no picture) is not a cached
// picture: it is fetched again and replaced by a good one, or removed when the server still sends one the
// guard refuses. That refusal is remembered: the picture is not fetched again while the answers name it, and
// fetched again once an answer has not.
TEST_F(ImageCacheTest, ACachedFileTheGameCannotShowIsFetchedAgain) {
    const std::string bomb = test::zeroPng(24000, 23000, 8, test::kRgba, 2);
    writeCacheFile("bomb.png", bomb);
    writeCacheFile("html.png", "<html>old</html>");
    served_["/pic/bomb.png"] = bomb;
    served_["/pic/html.png"] = pngBytes("now");
    run({url("/pic/bomb.png"), url("/pic/html.png")});
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
    EXPECT_EQ(server_->paths("GET"), (std::vector<std::string>{"/pic/bomb.png", "/pic/html.png"}));
    EXPECT_EQ(cached("html.png"), pngBytes("now"));
    EXPECT_FALSE(cacheHas("bomb.png"));
    EXPECT_FALSE(engine::Settings::shared().hasKey("bomb.png"));
    EXPECT_TRUE(PictureCacheIndex::isRefused("bomb.png"));
    // Across a restart, with answers that still name it, the refused one is not asked for again.
    resetState();
    PictureCache::noteAnswer(std::deque<std::string>{url("/pic/bomb.png"), url("/pic/html.png")}, 0, {},
                             1000);
    run({url("/pic/bomb.png"), url("/pic/html.png")});
    EXPECT_EQ(server_->paths("GET"), (std::vector<std::string>{"/pic/bomb.png", "/pic/html.png"}));
    EXPECT_EQ(countLog("PICTURE REFUSED BEFORE :: bomb.png"), 1);
    // An answer names another picture instead: the refusal is forgotten, and the name, should it come back,
    // is fetched again.
    PictureCache::noteAnswer(std::deque<std::string>{url("/pic/other.png")}, 0, {}, 2000);
    EXPECT_FALSE(PictureCacheIndex::isRefused("bomb.png"));
    run({url("/pic/bomb.png")});
    EXPECT_EQ(server_->paths("GET"),
              (std::vector<std::string>{"/pic/bomb.png", "/pic/html.png", "/pic/bomb.png"}));
}

// Every name the rule gives can be stored: names of 245 to 255 bytes are written once and found afterwards.
TEST_F(ImageCacheTest, NamesUpToTheLongestAreStoredAndFound) {
    std::vector<std::string> urls;
    for (std::size_t length = 245; length <= 255; ++length)
        urls.push_back(url("/pic/" + std::string(length - 4, 'n') + ".png"));
    run(urls);
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
    for (std::size_t length = 245; length <= 255; ++length) {
        const std::string name = std::string(length - 4, 'n') + ".png";
        EXPECT_TRUE(cacheHas(name)) << length;
        EXPECT_TRUE(engine::Settings::shared().getBoolForKey(name, false)) << length;
    }
    EXPECT_EQ(countLog("writeFileAtomically"), 0);
    // Found by the next exchange: nothing is fetched again.
    run(urls);
    EXPECT_EQ(server_->paths("GET").size(), urls.size());
}

TEST_F(ImageCacheTest, PicturesAreCachedUnderTheirNamesOnceEach) {
    writeCacheFile("have.png");
    run({url("/pic/a.png"), url("/pic/a.png?v=2"), url("/pic/a.png"), url("/pic/have.png")});
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
    EXPECT_EQ(server_->paths("GET"), (std::vector<std::string>{"/pic/a.png", "/pic/a.png?v=2"}));
    EXPECT_TRUE(cacheHas("a.png"));
    EXPECT_TRUE(cacheHas("a.png?v=2"));
    EXPECT_TRUE(engine::Settings::shared().getBoolForKey("a.png", false));
    EXPECT_TRUE(engine::Settings::shared().getBoolForKey("a.png?v=2", false));
    EXPECT_FALSE(engine::Settings::shared().hasKey("have.png"));
    EXPECT_TRUE(CommonRPC::getInstance()->imageQueue.empty());
    // The settings were flushed after each file.
    engine::Settings::shared().load(cacheDir_ + "settings.json");
    EXPECT_TRUE(engine::Settings::shared().getBoolForKey("a.png", false));
}

TEST_F(ImageCacheTest, AnEmptyOrFullyCachedQueueReportsTrueWithoutARequest) {
    run({});
    writeCacheFile("x.png");
    run({url("/x.png"), url("/y/x.png")});
    EXPECT_EQ(outcomes_, (std::vector<bool>{true, true}));
    EXPECT_TRUE(server_->received().empty());
}

TEST_F(ImageCacheTest, AFailedPictureStaysAtTheHeadForTheNextExchange) {
    const std::string failing = url("/status/503/two.png");
    run({url("/one.png"), failing, url("/three.png")});
    EXPECT_EQ(outcomes_, std::vector<bool>{false});
    EXPECT_EQ(CommonRPC::getInstance()->imageQueue, (std::deque<std::string>{failing, url("/three.png")}));
    EXPECT_FALSE(cacheHas("three.png"));
    // The next exchange appends behind it and starts with it.
    run({url("/four.png")});
    EXPECT_EQ(outcomes_, (std::vector<bool>{false, false}));
    EXPECT_EQ(server_->paths("GET"),
              (std::vector<std::string>{"/one.png", "/status/503/two.png", "/status/503/two.png"}));
}

// A picture the service says it does not have (404, 410) is unavailable, not a broken service: it is dropped
// with one log line, the pictures after it are fetched and the exchange succeeds (its popup shows the
// stand-in). A server error and no connection at all still fail the exchange, with the picture kept at the
// head. Each failed request names its URL and reason once in the log.
TEST_F(ImageCacheTest, APictureTheServiceDoesNotHaveIsSkippedWhileOtherFailuresEndTheExchange) {
    struct Case {
        std::string url;
        const char* reason;
        bool unavailable;
    };
    const Case cases[] = {
        {url("/status/404/gone.png"), "status 404", true},
        {url("/status/410/gone.png"), "status 410", true},
        {url("/status/500/gone.png"), "status 500", false},
        {url("/status/503/gone.png"), "status 503", false},
        {"http://127.0.0.1:1/gone.png", "connect refused", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        resetState();
        std::filesystem::remove(cacheDir_ + "after.png");
        run({c.url, url("/pic/after.png")});
        EXPECT_EQ(outcomes_, std::vector<bool>{c.unavailable});
        EXPECT_EQ(cacheHas("after.png"), c.unavailable);
        EXPECT_FALSE(cacheHas("gone.png"));
        EXPECT_EQ(CommonRPC::getInstance()->imageQueue.size(), c.unavailable ? 0u : 2u);
        EXPECT_EQ(countLog("PICTURE UNAVAILABLE :: gone.png, " + std::string(c.reason)),
                  c.unavailable ? 1 : 0);
        EXPECT_EQ(countLog("HttpClient: GET failed (" + std::string(c.reason) + "): " + c.url), 1);
    }
}

TEST_F(ImageCacheTest, HostileOrUnusableNamesAreDroppedAndNothingIsWrittenOutsideTheCache) {
    const std::vector<std::string> hostile = {
        url("/a.png/../../escape.png"),
        url("/..png"),
        url("/.hidden.png"),
        url("/-rf.png"),
        "no-slash.png",
        url("/no-picture.jpg"),
        url("/sub\\..\\a.png"),
    };
    run(hostile);
    run({url("/notpng.png"), url("/fine.png")});
    EXPECT_EQ(outcomes_, (std::vector<bool>{true, true}));
    EXPECT_TRUE(cacheHas("fine.png"));
    EXPECT_FALSE(cacheHas("notpng.png"));
    EXPECT_EQ(countLog("PICTURE REFUSED :: notpng.png"), 1);
    EXPECT_GE(countLog("IMAGE NAME REFUSED"), 7);
    // Only the one good picture and the settings file exist; nothing appeared beside the cache directory.
    std::vector<std::string> inCache, besideCache;
    for (const auto& entry : std::filesystem::directory_iterator(cacheDir_))
        if (entry.path().filename().string().rfind("settings", 0) != 0 &&
            entry.path().filename() != PictureCacheIndex::kIndexFileName)
            inCache.push_back(entry.path().filename().string());
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        besideCache.push_back(entry.path().filename().string());
    EXPECT_EQ(inCache, std::vector<std::string>{"fine.png"});
    EXPECT_EQ(besideCache, std::vector<std::string>{"cache"});
}

} // namespace
} // namespace nettest
