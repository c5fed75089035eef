/*
 * Sends usage reports through the client to a loopback server and checks the path and body that
 * arrive. Sending only starts a request, so each test pumps the client before it looks at the
 * record or the callback flag. The service address points at a port of its own, so a report sent
 * there would not be recorded.
 */
#include "NetFixture.hpp"

namespace nettest {
namespace {

class ReportsTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        server_.emplace([](const httplib::Request&, httplib::Response& response) {
            response.set_content("{}", "application/json");
        });
        AppConfig::shared().serviceBaseUrl = "http://127.0.0.1:1"; // never used by reports here
        AppConfig::shared().reportBaseUrl = server_->base();
        // Fixes the "language=english" that ends each expected body; the country in the body comes
        // from the call's own argument.
        engine::Settings::shared().setIntegerForKey("is_korean", 0);
    }
    std::optional<LoopbackServer> server_;
};

TEST_F(ReportsTest, BodiesAndPathsOfEveryReportKind) {
    struct Case {
        std::function<void(CommonRPC*)> send;
        std::string path;
        std::string body;
    };
    const std::vector<Case> cases = {
        {[](CommonRPC* rpc) {
             // The first of the four numbers arrives as home and the last as popup, as the click
             // case shows with 0, 0, 0, 1. The final argument is sent as popup_package for a show
             // and as click_package for a click.
             rpc->setUserAction("show", "own.pkg", "android", "english", 1, 0, 0, 0, "more.pkg");
         },
         "/rpc/mobile/advertise/show",
         "banner=0&country=english&home=1&list=0&os=android&package=own.pkg&popup=0&popup_package=more.pkg&"
         "language=english"},
        {[](CommonRPC* rpc) {
             rpc->setUserAction("click", "own.pkg", "android", "english", 0, 0, 0, 1, "app.pkg");
         },
         "/rpc/mobile/advertise/click",
         "banner=0&click_package=app.pkg&country=english&home=0&list=0&os=android&package=own.pkg&popup=1&"
         "language=english"},
        {[](CommonRPC* rpc) { rpc->setEventAction("own.pkg", "android", "english", "show", "Spring Party"); },
         "/rpc/mobile/advertise/event",
         "country=english&event_name=Spring Party&os=android&package=own.pkg&type=show&language=english"},
    };
    // All reports are started before the pump, so this also covers several being outstanding at
    // once.
    for (const Case& c : cases)
        c.send(CommonRPC::getInstance());
    pump();
    const std::vector<Received> got = server_->received();
    // Together with the distinct paths looked up below, the equal count rules out a duplicated or
    // stray report.
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        // The client sends one at a time in any order it likes; match by path.
        auto it =
            std::find_if(got.begin(), got.end(), [&](const Received& r) { return r.path == cases[i].path; });
        // Has to stop the test here, since the lines below dereference the iterator.
        ASSERT_NE(it, got.end());
        EXPECT_EQ(it->method, "POST");
        EXPECT_EQ(it->body, cases[i].body);
    }
}

TEST_F(ReportsTest, AnUnknownActionSendsNothing) {
    CommonRPC::getInstance()->setUserAction("hover", "own.pkg", "android", "english", 1, 0, 0, 0, "x");
    pump();
    EXPECT_TRUE(server_->received().empty());
    EXPECT_EQ(countLog("UNKNOWN ACTION"), 1);
}

TEST_F(ReportsTest, AReportToNoServerVanishesQuietly) {
    AppConfig::shared().reportBaseUrl = "http://127.0.0.1:1";
    bool called = false;
    // The callback belongs to the start-up exchange; a failed report must not call it, or the
    // caller would take it for that exchange's outcome. It captures a local by reference, so the
    // pump has to finish inside this test.
    CommonRPC::getInstance()->resultCallback = [&](bool) { called = true; };
    CommonRPC::getInstance()->setUserAction("show", "own.pkg", "android", "english", 1, 0, 0, 0, "x");
    pump();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace nettest
