/*
 * Checks the configuration's defaults, the shipped file and the JSON reader. Each test loads into
 * its own AppConfig and reads the fields back; the reader's return value tells accepted text from
 * refused text.
 */
#include "app/AppConfig.hpp"

#include "engine/assets/FileUtils.hpp"

#include <gtest/gtest.h>

namespace {

TEST(AppConfig, ShippedFileNamesTheEmbeddedServiceAndThePlaceholderSite) {
    engine::FileUtils::shared().setAssetRoot(HABIT_ASSETS_DIR);
    AppConfig config;
    config.serviceBaseUrl = "was set";
    config.load();
    EXPECT_EQ(config.serviceBaseUrl, "");
    EXPECT_EQ(config.effectiveReportBaseUrl(), "");
    EXPECT_EQ(config.policySiteBaseUrl, "https://policy.habitgame.example");
    EXPECT_EQ(config.storeAddress, "https://play.google.com/store/apps/details?id=");
}

TEST(AppConfig, KeysOverrideOnlyWhatTheyName) {
    AppConfig config;
    // A value of the wrong type and an unknown key neither fail the load nor keep `service` from
    // being taken.
    ASSERT_TRUE(
        config.loadFromJson(R"({"service": "http://127.0.0.1:2021", "policy_site": 5, "extra": true})"));
    EXPECT_EQ(config.serviceBaseUrl, "http://127.0.0.1:2021");
    EXPECT_EQ(config.effectiveReportBaseUrl(), "http://127.0.0.1:2021")
        << "reports go to the service by default";
    EXPECT_EQ(config.policySiteBaseUrl, "https://policy.habitgame.example") << "a non-string is ignored";
    ASSERT_TRUE(config.loadFromJson(R"({"report": "http://r"})"));
    EXPECT_EQ(config.effectiveReportBaseUrl(), "http://r");
}

TEST(AppConfig, BrokenTextKeepsTheDefaults) {
    // Empty, cut off, an array, a bare string and a trailing comma must all be refused. The last
    // one holds a readable `service` before its fault, so the checks also show that nothing is
    // applied by halves.
    for (const char* text : {"", "{", "[1,2]", "\"service\"", "{\"service\": \"x\",}"}) {
        AppConfig config;
        EXPECT_FALSE(config.loadFromJson(text)) << text;
        EXPECT_EQ(config.serviceBaseUrl, "") << text;
        EXPECT_EQ(config.storeAddress, "https://play.google.com/store/apps/details?id=") << text;
    }
}

} // namespace
