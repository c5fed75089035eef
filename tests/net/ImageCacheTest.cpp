#include "NetFixture.hpp"

namespace nettest {
namespace {

class ImageCacheTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        server_.emplace([this](const httplib::Request& request, httplib::Response& response) {
            if (request.path.find("missing") != std::string::npos) {
                response.status = 404;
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
    std::optional<LoopbackServer> server_;
};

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
    run({url("/one.png"), url("/missing.png"), url("/three.png")});
    EXPECT_EQ(outcomes_, std::vector<bool>{false});
    EXPECT_EQ(CommonRPC::getInstance()->imageQueue,
              (std::deque<std::string>{url("/missing.png"), url("/three.png")}));
    EXPECT_FALSE(cacheHas("three.png"));
    // The next exchange appends behind it and starts with it.
    run({url("/four.png")});
    EXPECT_EQ(outcomes_, (std::vector<bool>{false, false}));
    EXPECT_EQ(server_->paths("GET"), (std::vector<std::string>{"/one.png", "/missing.png", "/missing.png"}));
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
    EXPECT_EQ(countLog("NOT A PNG"), 1);
    EXPECT_GE(countLog("IMAGE NAME REFUSED"), 7);
    // Only the one good picture and the settings file exist; nothing appeared beside the cache directory.
    std::vector<std::string> inCache, besideCache;
    for (const auto& entry : std::filesystem::directory_iterator(cacheDir_))
        if (entry.path().filename().string().rfind("settings", 0) != 0)
            inCache.push_back(entry.path().filename().string());
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        besideCache.push_back(entry.path().filename().string());
    EXPECT_EQ(inCache, std::vector<std::string>{"fine.png"});
    EXPECT_EQ(besideCache, std::vector<std::string>{"cache"});
}

} // namespace
} // namespace nettest
