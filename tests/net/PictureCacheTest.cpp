#include "NetFixture.hpp"

#include "app/PictureCache.hpp"
#include "app/PictureCacheIndex.hpp"
#include "engine/assets/Texture.hpp"
#include "support/Files.hpp"
#include "support/PictureBytes.hpp"

#include <cstdio>
#include <functional>
#include <map>
#include <set>

namespace nettest {
namespace {

using PictureCacheTest = NetTest;

// The cache takes only the names its own rule gives, whoever hands them over: nothing is read or written
// outside its folder, under a hidden name or under one that is not a picture name.
TEST_F(PictureCacheTest, NamesTheRuleWouldNotGiveAreNeitherStoredNorFound) {
    const std::vector<char> picture = [] {
        const std::string bytes = pngBytes();
        return std::vector<char>(bytes.begin(), bytes.end());
    }();
    ASSERT_TRUE(PictureCache::store("fine.png", picture));
    EXPECT_EQ(PictureCache::pathOf("fine.png"), cacheDir_ + "fine.png");
    EXPECT_TRUE(PictureCache::has("fine.png"));

    writeCacheFile(".hidden.png");
    const std::string refused[] = {"",
                                   "../escape.png",
                                   "sub/a.png",
                                   "a\\b.png",
                                   ".hidden.png",
                                   "-rf.png",
                                   "photo.jpg",
                                   std::string(252, 'n') + ".png"};
    for (const std::string& name : refused) {
        EXPECT_EQ(PictureCache::pathOf(name), "") << name;
        EXPECT_FALSE(PictureCache::has(name)) << name;
        EXPECT_FALSE(PictureCache::store(name, picture)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(root_ + "/escape.png"));
    EXPECT_EQ(countLog("IMAGE NAME REFUSED"), static_cast<int>(std::size(refused)));
}

constexpr double kDay = 24.0 * 3600 * 1000;
constexpr double kStart = 1.7e12; // the service's clock, ms

std::vector<char> asBytes(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

// The cache's upkeep against a service on a loopback port that serves a noise picture for every path (or
// the bytes chosen for it).
class PictureCacheUpkeepTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        server_.emplace([this](const httplib::Request& request, httplib::Response& response) {
            if (auto chosen = served_.find(request.path); chosen != served_.end()) {
                response.set_content(chosen->second, "image/png");
                return;
            }
            response.set_content(
                test::noisePng(64, 64, static_cast<std::uint32_t>(std::hash<std::string>()(request.path))),
                "image/png");
        });
    }
    // An empty data folder, as a fresh install has.
    void freshFolder() {
        resetState();
        std::filesystem::remove_all(cacheDir_);
        std::filesystem::create_directories(cacheDir_);
        engine::Settings::shared().load(cacheDir_ + "settings.json");
    }
    std::string url(const std::string& name) const { return server_->base() + "/pics/" + name; }
    // A picture stored as the download chain stores it: the file, then its settings key.
    void cachePicture(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(PictureCache::store(name, asBytes(bytes))) << name;
        engine::Settings::shared().setBoolForKey(name, true);
        engine::Settings::shared().flush();
    }
    // Pictures in the cache folder (not the settings file or the index).
    std::set<std::string> cachedPictures() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(cacheDir_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("settings.json", 0) != 0 && name != PictureCacheIndex::kIndexFileName)
                names.insert(name);
        }
        return names;
    }
    long long folderBytes() const {
        long long bytes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(cacheDir_))
            bytes += static_cast<long long>(entry.file_size());
        return bytes;
    }
    int flushes() const {
        int n = 0;
        for (const std::string& line : trace_)
            n += line.find("\"ev\":\"flush\"") != std::string::npos;
        return n;
    }
    // One start-up exchange with this answer body, until it has reported (pictures included): a loaded
    // machine may take longer than one pump.
    void exchange(const std::string& body) {
        const std::size_t before = outcomes_.size();
        answer(body);
        for (int i = 0; i < 100 && outcomes_.size() == before; ++i)
            pump();
    }

    std::map<std::string, std::string> served_;
    std::optional<LoopbackServer> server_;
};

// A picture and its settings key, and an event's rest key, go once no answer has named them for 30 days of
// the service's clock and across 20 exchanges; either alone keeps them (a child who plays once a month, a
// day of many exchanges), and without the service's clock nothing ages.
TEST_F(PictureCacheUpkeepTest, WhatNoAnswerNamesForAMonthAndTwentyExchangesIsRemoved) {
    struct Case {
        const char* what;
        double days;   // from the answer that named them to the last answer
        int exchanges; // answers since, which do not name them
        bool clock;    // the answers carry the service's time
        bool removed;
    };
    const Case cases[] = {
        {"a day of many exchanges", 1, 40, true, false}, {"29.9 days, 20 exchanges", 29.9, 20, true, false},
        {"30 days, 19 exchanges", 30, 19, true, false},  {"30 days, 20 exchanges", 30, 20, true, true},
        {"a year, 25 exchanges", 365, 25, true, true},   {"no clock, 100 exchanges", 365, 100, false, false},
    };
    const std::string restKey = "event_old_1.000000";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshFolder();
        auto& settings = engine::Settings::shared();
        settings.setFloatForKey(restKey, static_cast<float>(kStart + kDay));
        PictureCache::noteAnswer(std::deque<std::string>{url("old.png"), url("kept.png")}, 0, {restKey},
                                 c.clock ? kStart : 0);
        cachePicture("old.png", pngBytes("old"));
        cachePicture("kept.png", pngBytes("kept"));
        for (int i = 1; i <= c.exchanges; ++i)
            PictureCache::noteAnswer(std::deque<std::string>{url("kept.png")}, 0, {},
                                     c.clock ? kStart + c.days * kDay * i / c.exchanges : 0);
        EXPECT_EQ(cacheHas("old.png"), !c.removed);
        EXPECT_EQ(settings.hasKey("old.png"), !c.removed);
        EXPECT_EQ(settings.hasKey(restKey), !c.removed);
        EXPECT_TRUE(cacheHas("kept.png")) << "named by every answer";
        // What a later launch reads back.
        engine::Settings reread;
        reread.load(cacheDir_ + "settings.json");
        EXPECT_EQ(reread.hasKey(restKey), !c.removed);
    }
}

// The cache keeps at most 64 pictures and 32 MiB: a picture stored beyond evicts the least recently named
// ones, never one the current answer names; a picture that the current answer's others leave no room for is
// not stored.
TEST_F(PictureCacheUpkeepTest, TheCacheKeepsToItsSizeByEvictingTheLeastRecentlyNamed) {
    const std::string small = test::noisePng(16, 16, 1);
    const std::string large = test::noisePng(1024, 1024, 2); // a little over 4 MiB
    const int largeFit =
        static_cast<int>(PictureCacheIndex::kMaxBytes / static_cast<long long>(large.size()));
    struct Case {
        const char* what;
        const std::string& bytes;
        int pictures; // each named by an answer of its own, in turn
        int kept;     // the most recently named ones
    };
    const Case cases[] = {
        {"64 small pictures", small, 64, 64},
        {"70 small pictures", small, 70, 64},
        {"10 large pictures", large, 10, largeFit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshFolder();
        for (int i = 0; i < c.pictures; ++i) {
            const std::string name = "p" + std::to_string(i) + ".png";
            PictureCache::noteAnswer(std::deque<std::string>{url(name)}, 0, {}, kStart + i * 1000.0);
            cachePicture(name, c.bytes);
        }
        std::set<std::string> expected;
        for (int i = c.pictures - c.kept; i < c.pictures; ++i)
            expected.insert("p" + std::to_string(i) + ".png");
        EXPECT_EQ(cachedPictures(), expected);
        for (int i = 0; i < c.pictures - c.kept; ++i)
            EXPECT_FALSE(engine::Settings::shared().hasKey("p" + std::to_string(i) + ".png")) << i;
    }
    // One answer that names more large pictures than fit: those beyond the room are not stored.
    freshFolder();
    std::deque<std::string> urls;
    for (int i = 0; i < largeFit + 2; ++i)
        urls.push_back(url("big" + std::to_string(i) + ".png"));
    PictureCache::noteAnswer(urls, 0, {}, kStart);
    for (int i = 0; i < largeFit + 2; ++i)
        PictureCache::store("big" + std::to_string(i) + ".png", asBytes(large));
    EXPECT_EQ(static_cast<int>(cachedPictures().size()), largeFit);
    EXPECT_EQ(countLog("CACHE FULL"), 2);
}

// A hostile answer of 1000 long picture names fetches and stores at most what the cache keeps, and the
// settings file stays a few kilobytes with a flush per stored picture at most.
TEST_F(PictureCacheUpkeepTest, AnAnswerOfAThousandLongNamesStaysWithinTheCache) {
    std::string events;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = std::string(200, 'a' + i % 26) + std::to_string(i) + ".png";
        events +=
            std::string(i ? "," : "") + R"({"tbl_key":"k)" + std::to_string(i) +
            R"(","event_name":"e","event_link":"http://h/","btn_text":"b","interval":1000,"img_url":")" +
            url(name) + "\"}";
    }
    exchange(R"({"time":1700000000000,"event_info":[)" + events + "]}");
    EXPECT_EQ(outcomes_, std::vector<bool>{true});
    EXPECT_EQ(static_cast<int>(server_->paths("GET").size()), PictureCacheIndex::kMaxFiles);
    EXPECT_EQ(static_cast<int>(cachedPictures().size()), PictureCacheIndex::kMaxFiles);
    EXPECT_LE(flushes(), PictureCacheIndex::kMaxFiles + 1);
    const std::string settings = test::readFile(cacheDir_ + "settings.json");
    EXPECT_LT(settings.size(), 64u * 300) << "64 keys of about 250 bytes";
    EXPECT_LT(test::readFile(cacheDir_ + PictureCacheIndex::kIndexFileName).size(), 64u * 300);
    EXPECT_EQ(countLog("TOO MANY PICTURES"), 1);
    // The next launch asks for nothing more.
    resetState();
    exchange(R"({"time":1700000100000,"event_info":[)" + events + "]}");
    EXPECT_EQ(static_cast<int>(server_->paths("GET").size()), PictureCacheIndex::kMaxFiles);
}

// A cached picture that passes the guard but does not decode (a file cut short) is removed when its decoding
// fails, and the next exchange fetches it again.
TEST_F(PictureCacheUpkeepTest, ACachedPictureThatDoesNotDecodeIsRemovedAndFetchedAgain) {
    const std::string whole = test::noisePng(64, 64, 5);
    writeCacheFile("event.png", whole.substr(0, whole.size() / 2));
    engine::Settings::shared().setBoolForKey("event.png", true);
    served_["/pics/event.png"] = whole;
    if (PictureCache::has("event.png")) {
        // What a popup does: loads the cached picture and draws it.
        const std::string path = PictureCache::pathOf("event.png");
        engine::Texture* texture = engine::Texture::createFromFile(path, path);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getSurface(), nullptr);
        EXPECT_EQ(countLog("CACHED PICTURE UNREADABLE :: event.png"), 1);
        EXPECT_FALSE(cacheHas("event.png"));
    }
    EXPECT_TRUE(PictureCache::needsDownload("event.png"));
    exchange(R"({"time":1700000000000,"event_info":[{"tbl_key":"k","event_name":"e","event_link":"l",)"
             R"("btn_text":"b","img_url":")" +
             url("event.png") + "\"}]}");
    EXPECT_EQ(server_->paths("GET"), std::vector<std::string>{"/pics/event.png"});
    EXPECT_EQ(test::readFile(cacheDir_ + "event.png"), whole);
}

// A year of a realistic service, on the service's clock: two exchanges a day; each day two new events
// (shown for three days, both closed by the child on their first day) and five new promoted apps (listed
// for two days), so seven new picture names a day of about 16 KB each, and a header whose two pictures
// change monthly. The data folder and the settings file stay small all year.
TEST_F(PictureCacheUpkeepTest, AYearOfARealisticServiceKeepsTheDataFolderSmall) {
    // Thousands of atomic writes: in memory where the machine has a RAM disk, so the test is quick (what is
    // measured is sizes, not time).
    std::string ramDir;
    if (std::filesystem::is_directory("/dev/shm")) {
        char pattern[] = "/dev/shm/habit-year-XXXXXX";
        if (::mkdtemp(pattern)) {
            ramDir = pattern;
            cacheDir_ = ramDir + "/";
            engine::FileUtils::shared().setWritablePath(cacheDir_);
            engine::Settings::shared().load(cacheDir_ + "settings.json");
        }
    }
    auto event = [&](int day, int n) {
        const std::string key = "ev" + std::to_string(day) + "_" + std::to_string(n);
        return R"({"tbl_key":")" + key + R"(","event_name":")" + key +
               R"(","event_link":"http://h/","btn_text":"Go","interval":86400000,"fix_date":1,"img_url":")" +
               url("event_" + key + ".png") + "\"}";
    };
    auto app = [&](int day, int n) {
        const std::string name = "app_" + std::to_string(day) + "_" + std::to_string(n) + ".png";
        return R"({"package":"com.example.p)" + std::to_string(day * 5 + n) + R"(","img_url":")" +
               server_->base() + R"(/pics/","img":")" + name + R"(","img_text":"Play","view_order":)" +
               std::to_string(n) + R"(,"fix_date":1})";
    };
    long long peakFolder = 0;
    std::size_t peakSettings = 0;
    int fetched = 0;
    for (int day = 0; day < 365; ++day) {
        for (int hour : {8, 19}) {
            const double now = kStart + day * kDay + hour * 3600e3;
            std::string events, apps;
            for (int d = std::max(0, day - 2); d <= day; ++d)
                for (int n = 0; n < 2; ++n)
                    events += (events.empty() ? "" : ",") + event(d, n);
            for (int d = std::max(0, day - 1); d <= day; ++d)
                for (int n = 0; n < 5; ++n)
                    apps += (apps.empty() ? "" : ",") + app(d, n);
            const std::string month = std::to_string(day / 30);
            char time[32];
            std::snprintf(time, sizeof time, "%.0f", now);
            exchange(std::string(R"({"time":)") + time +
                     R"(,"popup_period":24,"youtube_info":{"link":"l","img":")" +
                     url("video_" + month + ".png") + R"("},"more_info":{"package":"p","icon":")" +
                     url("more_" + month + ".png") + R"("},"event_info":[)" + events + R"(],"popup_list":[)" +
                     apps + "]}");
            ASSERT_EQ(outcomes_.back(), true) << "day " << day;
            if (hour == 8) {
                // The child closes today's two events, as the event popup does.
                for (const EventInfo& shown : Util::shared()->eventInfos) {
                    if (shown.tbl_key.rfind("ev" + std::to_string(day) + "_", 0) != 0)
                        continue;
                    engine::Settings::shared().setFloatForKey(eventSettingsKey(shown),
                                                              Util::shared()->serverTime + shown.interval);
                    engine::Settings::shared().flush();
                }
            }
        }
        peakFolder = std::max(peakFolder, folderBytes());
        peakSettings = std::max(peakSettings, test::readFile(cacheDir_ + "settings.json").size());
        trace_.clear();
    }
    const std::vector<std::string> gets = server_->paths("GET");
    fetched = static_cast<int>(std::set<std::string>(gets.begin(), gets.end()).size());
    const std::size_t settingsBytes = test::readFile(cacheDir_ + "settings.json").size();
    std::printf(
        "a simulated year: %d pictures fetched; data folder %lld bytes and %zu files at the end (peak "
        "%lld bytes); settings.json %zu bytes (peak %zu)\n",
        fetched, folderBytes(), cachedPictures().size() + 2, peakFolder, settingsBytes, peakSettings);
    EXPECT_EQ(fetched, 365 * 7 + 2 * 13) << "each picture fetched";
    EXPECT_EQ(gets.size(), static_cast<std::size_t>(fetched)) << "and not fetched again once cached";
    EXPECT_LT(peakFolder, 2 * 1000 * 1000);
    EXPECT_LT(peakSettings, 200u * 1000);
    if (!ramDir.empty())
        std::filesystem::remove_all(ramDir);
}

} // namespace
} // namespace nettest
