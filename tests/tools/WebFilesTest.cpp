/*
 * Serves a small made-up page folder through the sample service and checks over HTTP which bytes
 * and headers come back. The fixture builds the folder anew for each test, so a test may rewrite a
 * page file without affecting the others. The tests follow a file through content type, caching,
 * encoding and revalidation, then try paths that must not be served. The last test checks the
 * naming rule directly, without a server.
 */
#include "sample-service/WebFiles.hpp"
#include "sample-service/SampleService.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kAssetData = std::string(HABIT_ASSETS_DIR) + "/sample-service";

// A built page's folder of our own (the sample service's --web), served with the service's own routes.
class WebFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/habit-webfiles-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        page_ = dir_ / "page";
        test::writeFile((page_ / "index.html").string(), "<!doctype html><title>page</title>");
        test::writeFile((page_ / "habitgame.0123456789ab.wasm").string(), std::string(4000, 'w'));
        // The .br and .gz siblings hold plain text instead of compressed data, so the body shows
        // which file was sent: 12 bytes for brotli, 10 for gzip, 4000 for the original.
        test::writeFile((page_ / "habitgame.0123456789ab.wasm.br").string(), "brotli bytes");
        test::writeFile((page_ / "habitgame.0123456789ab.wasm.gz").string(), "gzip bytes");
        test::writeFile((page_ / "habitgame-rest.00000000000f.data").string(), std::string(3000, 'd'));
        test::writeFile((page_ / "habitgame.aaaaaaaaaaaa.js").string(), "var x = 1;");
        test::writeFile((page_ / "habitgame.aaaaaaaaaaaa.js.br").string(), "brotli script");
        test::writeFile((page_ / "manifest.bbbbbbbbbbbb.webmanifest").string(), "{}");
        test::writeFile((page_ / "sw.js").string(), "self.x = 1;");
        // This lies one level above the page folder, exactly where "../secret.txt" would lead.
        test::writeFile((dir_ / "secret.txt").string(), "outside the page");
        fs::create_directories(page_ / "folder");
        service_.setDataDir(kAssetData);
        // The page folder is handed over before start, and a refusal already shows here.
        ASSERT_TRUE(service_.serveFiles(page_.string()));
        ASSERT_TRUE(service_.start(0)) << service_.lastError();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", service_.port());
        client_->set_url_encode(false); // hostile paths exactly as written
        // The client must not try to unpack the replies: the siblings are not real brotli or gzip
        // data, and the raw body is what the tests compare.
        client_->set_decompress(false);
        client_->set_read_timeout(5, 0);
    }
    void TearDown() override {
        client_.reset();
        service_.stop();
        fs::remove_all(dir_);
    }

    // Sends Accept-Encoding only when the caller names encodings. The result is false when no
    // reply came, so callers assert it before using it.
    httplib::Result get(const std::string& path, const std::string& encodings = "") {
        httplib::Headers headers;
        if (!encodings.empty())
            headers.emplace("Accept-Encoding", encodings);
        return client_->Get(path, headers);
    }

    fs::path dir_, page_;
    SampleService service_;
    std::unique_ptr<httplib::Client> client_;
};

} // namespace

TEST_F(WebFilesTest, EachFileGoesOutWithItsTypeCachingAndEncoding) {
    struct Case {
        const char* path;
        const char* accepted;
        const char* type;
        const char* cache;
        const char* encoding; // "" = sent as stored
        const char* body;     // "" = not checked
    };
    // Brotli wins over gzip wherever both are accepted and present, even when gzip is listed
    // first. Names that carry a content hash may be cached for 31536000 seconds, 365 days, without
    // asking again. The page and sw.js keep their names when their content changes, so "no-cache"
    // makes the browser check them before each use.
    const Case cases[] = {
        {"/", "", "text/html; charset=utf-8", "no-cache", "", "<!doctype html><title>page</title>"},
        {"/index.html", "", "text/html; charset=utf-8", "no-cache", "", ""},
        {"/sw.js", "gzip, br", "application/javascript; charset=utf-8", "no-cache", "", "self.x = 1;"},
        {"/habitgame.0123456789ab.wasm", "gzip, deflate, br", "application/wasm",
         "public, max-age=31536000, immutable", "br", "brotli bytes"},
        {"/habitgame.0123456789ab.wasm", "gzip, deflate", "application/wasm",
         "public, max-age=31536000, immutable", "gzip", "gzip bytes"},
        {"/habitgame.0123456789ab.wasm", "", "application/wasm", "public, max-age=31536000, immutable", "",
         ""},
        // No precompressed sibling: the bytes as they are.
        {"/habitgame-rest.00000000000f.data", "gzip, br", "application/octet-stream",
         "public, max-age=31536000, immutable", "", ""},
        {"/habitgame.aaaaaaaaaaaa.js", "gzip, br", "application/javascript; charset=utf-8",
         "public, max-age=31536000, immutable", "br", "brotli script"},
        {"/manifest.bbbbbbbbbbbb.webmanifest", "", "application/manifest+json",
         "public, max-age=31536000, immutable", "", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " accepting '" + c.accepted + "'");
        auto result = get(c.path, c.accepted);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), c.type);
        EXPECT_EQ(result->get_header_value("Cache-Control"), c.cache);
        EXPECT_EQ(result->get_header_value("Content-Encoding"), c.encoding);
        EXPECT_FALSE(result->get_header_value("ETag").empty());
        if (*c.body) {
            EXPECT_EQ(result->body, c.body);
        }
    }
    // The table skips the body of the unencoded wasm file; its length shows that the original was
    // sent and not a sibling.
    auto wasm = get("/habitgame.0123456789ab.wasm");
    ASSERT_TRUE(wasm);
    EXPECT_EQ(wasm->body.size(), 4000u);
}

TEST_F(WebFilesTest, ARevisitOfAnUnchangedFileGetsNotModified) {
    auto first = get("/");
    ASSERT_TRUE(first);
    const std::string tag = first->get_header_value("ETag");
    // Sending the tag back asks for the page only if it has changed; a 304 carries no body, and
    // the browser uses its stored copy.
    auto again = client_->Get("/", {{"If-None-Match", tag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    // Changed content, changed validator: the page is sent again.
    test::writeFile((page_ / "index.html").string(), "<!doctype html><title>a new page</title>");
    // The service was not restarted after the rewrite, so the tag has to follow the file on disk
    // and not a value remembered from the first request.
    auto changed = client_->Get("/", {{"If-None-Match", tag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_NE(changed->get_header_value("ETag"), tag);
}

TEST_F(WebFilesTest, OnlyPlainNamesOfThePageFolderAreServed) {
    // Each path gets the same 404, whether it climbs out of the folder, names a directory that
    // exists, starts with a dot, is missing, or treats a file as a folder.
    for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt", "/folder",
                             "/folder/", "/.hidden", "/missing.js", "/index.html/x"}) {
        SCOPED_TRACE(path);
        auto result = get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404);
        EXPECT_EQ(result->body.find("outside the page"), std::string::npos);
    }
    // The service's own routes still answer beside the page.
    auto picture = get("/pictures/app_1.png");
    // The page folder has no pictures, so this one comes from the data folder.
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
}

TEST(WebFiles, ContentNamesAreTwelveHexDigitsBeforeTheExtension) {
    EXPECT_TRUE(WebFiles::isContentNamed("habitgame.0123456789ab.wasm"));
    EXPECT_TRUE(WebFiles::isContentNamed("icon-192.d68a7b01afdb.png"));
    // The near misses each break one part of the rule: 11 digits, 13 digits, no dot before the
    // digits, nothing before that dot, a "g" among the digits, and no extension after them.
    for (const char* name :
         {"index.html", "sw.js", "favicon.ico", "habitgame.0123456789a.wasm", "habitgame.0123456789abc.wasm",
          "habitgame0123456789ab.wasm", ".0123456789ab.js", "habitgame.0123456789ag.wasm", "x.0123456789ab"})
        EXPECT_FALSE(WebFiles::isContentNamed(name)) << name;
}
