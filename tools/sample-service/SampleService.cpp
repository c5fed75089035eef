#include "sample-service/SampleService.hpp"

#include "sample-service/WebFiles.hpp"

#include "engine/base/RegularFile.hpp"

#include <httplib.h>
#include <rapidjson/document.h>
#include <rapidjson/encodings.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

const char* const kInitPath = "/rpc/mobile/other/main/init/v2";
// Marks the spots in startup.json where the server's own address belongs; start() fills them in
// once the port is known.
const char* const kBasePlaceholder = "{base}";

// The service's files (answer templates, pictures) are small; a larger one is not served.
constexpr std::size_t kMaxDataFileBytes = 16 * 1024 * 1024;

// On failure `bytes` keeps its old content, so callers must check the result.
bool readFile(const std::string& path, std::string& bytes) {
    const engine::FileRead read = engine::readRegularFile(path, kMaxDataFileBytes);
    if (!read.ok())
        return false;
    bytes.assign(read.bytes.begin(), read.bytes.end());
    return true;
}

// A plain file name: letters, digits, '.', '_', '-', not starting with '.'. Anything else (a "/", "..",
// an encoded separator after decoding) could reach outside the folder and is refused.
bool isPlainName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // can give for bytes from 0x80 up.
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-')
            return false;
    return name.find("..") == std::string::npos;
}

// Checks one encoded character per pass and discards the copy in `sink`. The length, not a zero
// byte, ends the loop, so embedded zeros are checked too and a sequence cut off at the end fails.
bool isValidUtf8(const std::string& text) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::StringBuffer sink;
    while (stream.Tell() < text.size())
        if (!rapidjson::UTF8<>::Validate(stream, sink))
            return false;
    return true;
}

// Report fields are written as text; bytes that are not UTF-8 become '?' so each line stays valid JSON.
std::string printable(const std::string& text) {
    if (isValidUtf8(text))
        return text;
    std::string out = text;
    // Once one byte is bad, every non-ASCII byte is replaced, even in characters that were valid.
    // The length stays the same.
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    return out;
}

// A form value as the game wrote it: each "%XX" (two hex digits) is the byte it stands for; anything else,
// a "+" included, is the byte itself (the game sends spaces and UTF-8 text unencoded).
std::string decodeFormValue(const std::string& text) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "a=1&b=2": split at '&', each pair at its first '=', then each value decoded.
std::vector<std::pair<std::string, std::string>> parseForm(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos)
                fields.emplace_back(pair, "");
            else
                fields.emplace_back(pair.substr(0, equals), decodeFormValue(pair.substr(equals + 1)));
        }
        start = end + 1;
    }
    return fields;
}

// The search resumes behind the inserted text, so a `to` that contains `from` is not expanded
// again. `from` must not be empty, or a match would be found forever.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The names the picture route serves: the game caches only names with ".png"; the bytes may be a PNG or a
// JPEG.
bool isPictureName(const std::string& name) {
    auto endsWith = [&name](const char* end) {
        const std::size_t n = std::strlen(end);
        return name.size() > n && name.compare(name.size() - n, n, end) == 0;
    };
    return endsWith(".png") || endsWith(".jpg") || endsWith(".jpeg");
}

// A picture address of another server as one of this server's pictures: its last path segment (and query)
// below "/pictures/". An address whose name the game could not cache anyway (".png" before its last "/") is
// left alone, so the game meets it as it would on the real service.
void servePictureHere(rapidjson::Value& value, const std::string& base, bool isFolder,
                      rapidjson::Document::AllocatorType& allocator) {
    if (!value.IsString())
        return;
    const std::string url(value.GetString(), value.GetStringLength());
    if (url.rfind(base + "/", 0) == 0 || (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0))
        return;
    const std::size_t pathStart = url.find('/', url.find("://") + 3);
    const std::size_t query =
        url.find_first_of("?#", pathStart == std::string::npos ? url.size() : pathStart);
    const std::size_t slash = url.rfind('/', query == std::string::npos ? url.size() : query);
    if (pathStart == std::string::npos || slash < pathStart)
        return;
    const std::size_t png = url.find(".png");
    if (png != std::string::npos && png < slash && !isFolder)
        return;
    if (isFolder && png != std::string::npos)
        return;
    const std::string here = base + "/pictures/" + url.substr(slash + 1);
    value.SetString(here.data(), static_cast<rapidjson::SizeType>(here.size()), allocator);
}

} // namespace

struct SampleService::Impl {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> loopEnded{false};
    std::string dataDir = "assets/sample-service";
    std::string reportsFile;
    std::string lastError;
    int port = 0;
    std::string answerFileKorean; // "" = from the data folder
    std::string answerFileEnglish;
    std::string picturesDir; // "" = <data dir>/pictures
    // Both answers hold ready-to-send JSON. Each start() reloads them from the file, which brings
    // the placeholders back for a new port.
    std::string answerKorean;
    std::string answerEnglish;

    // Guards `reports` and `reportsFile`; mutable so that the const reports() can lock it.
    mutable std::mutex reportsMutex;
    std::vector<std::string> reports;

    bool loadAnswers();
    std::string placeAnswer(const std::string& answer) const;
    std::string pictureFolder() const { return picturesDir.empty() ? dataDir + "/pictures" : picturesDir; }
    void installRoutes();
    void appendReport(const std::string& path, const std::string& body);
};

// One answer file as it is served: compact JSON when it is a JSON object, else the bytes as written (the
// game then meets what a broken service would send). False, with `error`, when it cannot be read.
bool readAnswer(const std::string& path, std::string& answer, std::string& error) {
    std::string bytes;
    if (!readFile(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    rapidjson::Document doc;
    doc.Parse(bytes.data(), bytes.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        std::fprintf(
            stderr, "sample-service: %s is not a JSON object (%s): it is served as written\n", path.c_str(),
            doc.HasParseError() ? rapidjson::GetParseError_En(doc.GetParseError()) : "another value");
        answer = bytes;
        return true;
    }
    answer = compact(doc);
    return true;
}

// The answer as this server sends it: "{base}" replaced by its address, and the pictures of an answer written
// for another server (the publisher's own addresses) served from its pictures folder by their names.
std::string SampleService::Impl::placeAnswer(const std::string& answer) const {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string placed = replaceAll(answer, kBasePlaceholder, base);
    rapidjson::Document doc;
    doc.Parse(placed.data(), placed.size());
    if (doc.HasParseError() || !doc.IsObject())
        return placed;
    auto member = [](rapidjson::Value& object, const char* key) -> rapidjson::Value* {
        if (!object.IsObject())
            return nullptr;
        auto it = object.FindMember(key);
        return it == object.MemberEnd() ? nullptr : &it->value;
    };
    if (rapidjson::Value* video = member(doc, "youtube_info"))
        if (rapidjson::Value* image = member(*video, "img"))
            servePictureHere(*image, base, false, doc.GetAllocator());
    if (rapidjson::Value* more = member(doc, "more_info"))
        if (rapidjson::Value* icon = member(*more, "icon"))
            servePictureHere(*icon, base, false, doc.GetAllocator());
    if (rapidjson::Value* events = member(doc, "event_info"); events && events->IsArray())
        for (rapidjson::Value& event : events->GetArray())
            if (rapidjson::Value* image = member(event, "img_url"))
                servePictureHere(*image, base, false, doc.GetAllocator());
    if (rapidjson::Value* apps = member(doc, "popup_list"); apps && apps->IsArray())
        for (rapidjson::Value& app : apps->GetArray())
            if (rapidjson::Value* folder = member(app, "img_url"))
                servePictureHere(*folder, base, true, doc.GetAllocator());
    return compact(doc);
}

bool SampleService::Impl::loadAnswers() {
    // Files named by the caller, one for each language or one for both.
    if (!answerFileKorean.empty() || !answerFileEnglish.empty()) {
        const std::string& korean = answerFileKorean.empty() ? answerFileEnglish : answerFileKorean;
        const std::string& english = answerFileEnglish.empty() ? answerFileKorean : answerFileEnglish;
        return readAnswer(korean, answerKorean, lastError) && readAnswer(english, answerEnglish, lastError);
    }
    // The data folder: an answer for each language, or one "startup.json" for both.
    const std::string korean = dataDir + "/startup_ko.json", english = dataDir + "/startup_en.json";
    if (std::filesystem::exists(korean) || std::filesystem::exists(english)) {
        const std::string& ko = std::filesystem::exists(korean) ? korean : english;
        const std::string& en = std::filesystem::exists(english) ? english : korean;
        return readAnswer(ko, answerKorean, lastError) && readAnswer(en, answerEnglish, lastError);
    }
    const std::string path = dataDir + "/startup.json";
    std::string bytes;
    if (!readFile(path, bytes)) {
        lastError = "no startup.json, startup_ko.json or startup_en.json in " + dataDir;
        return false;
    }
    rapidjson::Document doc;
    doc.Parse(bytes.data(), bytes.size());
    // The older form: one file holding both answers, {"ko": {...}, "en": {...}}.
    if (!doc.HasParseError() && doc.IsObject() && doc.MemberCount() == 2 && doc.HasMember("ko") &&
        doc["ko"].IsObject() && doc.HasMember("en") && doc["en"].IsObject()) {
        answerKorean = compact(doc["ko"]);
        answerEnglish = compact(doc["en"]);
        return true;
    }
    if (!readAnswer(path, answerKorean, lastError))
        return false;
    answerEnglish = answerKorean;
    return true;
}

// Runs on the server's handler threads. The line is built before the lock is taken; storing and
// writing share one lock, so memory and file keep the same order.
void SampleService::Impl::appendReport(const std::string& path, const std::string& body) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("path");
    writer.String(path.c_str());
    writer.Key("fields");
    writer.StartObject();
    std::set<std::string> seen;
    for (const auto& [key, value] : parseForm(body)) {
        if (!seen.insert(key).second)
            continue; // a repeated key keeps its first value, so the line has unique members
        const std::string k = printable(key);
        const std::string v = printable(value);
        writer.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
        writer.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
    }
    writer.EndObject();
    writer.Key("time");
    writer.Int64(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count());
    writer.EndObject();
    const std::string line(buffer.GetString(), buffer.GetSize());

    std::lock_guard<std::mutex> lock(reportsMutex);
    reports.push_back(line);
    if (!reportsFile.empty()) {
        // Opened in append mode for each report, so earlier lines survive and a changed path
        // applies from the next report. If the file cannot be opened, the report is still kept in
        // memory.
        std::ofstream out(reportsFile, std::ios::binary | std::ios::app);
        out << line << '\n';
        if (!out)
            std::fprintf(stderr, "sample-service: cannot append to %s\n", reportsFile.c_str());
    }
}

void SampleService::Impl::installRoutes() {
    server.Post(kInitPath, [this](const httplib::Request& request, httplib::Response& response) {
        std::string language;
        for (const auto& [key, value] : parseForm(request.body))
            if (key == "language") {
                language = value;
                break;
            }
        response.set_content(language == "korean" ? answerKorean : answerEnglish,
                             "application/json; charset=utf-8");
    });
    server.Post(R"(/rpc/mobile/advertise/(show|click|event))",
                [this](const httplib::Request& request, httplib::Response& response) {
                    appendReport(request.path, request.body);
                    response.set_content("{}", "application/json");
                });
    server.Get(R"(/pictures/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1];
        if (!isPlainName(name) || !isPictureName(name)) {
            response.status = 400;
            response.set_content("bad picture name\n", "text/plain");
            return;
        }
        std::string bytes;
        if (!readFile(pictureFolder() + "/" + name, bytes)) {
            response.status = 404;
            response.set_content("no such picture\n", "text/plain");
            return;
        }
        // The type the bytes are, whatever the name says (the game judges the bytes too).
        const bool jpeg = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xD8';
        response.set_content(bytes, jpeg ? "image/jpeg" : "image/png");
    });
    server.Get(R"(/(policy|pages)/(.*))", [](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[2];
        if (!isPlainName(name)) {
            response.status = 400;
            response.set_content("bad page name\n", "text/plain");
            return;
        }
        response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + name +
                                 "</title></head><body><h1>" + name + "</h1></body></html>\n",
                             "text/html; charset=utf-8");
    });
}

SampleService::SampleService() : impl_(std::make_unique<Impl>()) {
    impl_->installRoutes();
}

SampleService::~SampleService() {
    // A std::thread destroyed while still joinable terminates the program, and the handlers still
    // use impl_, so the loop has to end first.
    stop();
}

// Call before start(): handlers read the folder without a lock, and startup.json is read only
// during start().
void SampleService::setDataDir(const std::string& dir) {
    impl_->dataDir = dir;
}

const std::string& SampleService::dataDir() const {
    return impl_->dataDir;
}

void SampleService::setReportsFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->reportsMutex);
    impl_->reportsFile = path;
}

bool SampleService::serveFiles(const std::string& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    WebFiles::install(impl_->server, dir);
    return true;
}

bool SampleService::start(int port) {
    if (isRunning()) {
        impl_->lastError = "already running";
        return false;
    }
    if (!impl_->loadAnswers())
        return false;
    // Small answers go out at once (no wait for the client's delayed ACK), and a client keeps one
    // connection for all its requests, as it would with the real service.
    impl_->server.set_tcp_nodelay(true);
    impl_->server.set_keep_alive_max_count(100000);
    // The server library's own options add SO_REUSEPORT, with which a second program binds the same port and
    // the system splits the connections between the two: one game's requests would reach another's service
    // (and fail when it stops). Only SO_REUSEADDR, so a port taken by a running service is refused and the
    // caller takes another one.
    impl_->server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    if (port == 0) {
        impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
        if (impl_->port <= 0) {
            impl_->lastError = "cannot bind a free port on 127.0.0.1";
            impl_->port = 0;
            return false;
        }
    } else {
        if (!impl_->server.bind_to_port("127.0.0.1", port)) {
            impl_->lastError = "cannot bind 127.0.0.1:" + std::to_string(port);
            return false;
        }
        impl_->port = port;
    }
    // The answers name pictures and pages of this very server, so they carry its real address.
    impl_->answerKorean = impl_->placeAnswer(impl_->answerKorean);
    impl_->answerEnglish = impl_->placeAnswer(impl_->answerEnglish);
    impl_->loopEnded = false;
    impl_->thread = std::thread([this] {
        impl_->server.listen_after_bind();
        impl_->loopEnded = true;
    });
    // stop() only takes effect once the server loop runs, so wait for it before handing control back.
    while (!impl_->server.is_running() && !impl_->loopEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void SampleService::stop() {
    if (!impl_->thread.joinable())
        return;
    impl_->server.stop();
    // After the join no handler is running and the thread is no longer joinable, so isRunning()
    // turns false and start() may be called again.
    impl_->thread.join();
    impl_->port = 0;
}

bool SampleService::isRunning() const {
    // Tells whether start() succeeded without a later stop(); it stays true even if the loop has
    // ended by itself.
    return impl_->thread.joinable();
}

int SampleService::port() const {
    return impl_->port;
}

void SampleService::setAnswerFiles(const std::string& korean, const std::string& english) {
    impl_->answerFileKorean = korean;
    impl_->answerFileEnglish = english;
}

void SampleService::setPicturesDir(const std::string& dir) {
    impl_->picturesDir = dir;
}

std::string SampleService::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

const std::string& SampleService::lastError() const {
    // A later success does not clear the text, so it means something only right after a call
    // returned false.
    return impl_->lastError;
}

std::vector<std::string> SampleService::reports() const {
    std::lock_guard<std::mutex> lock(impl_->reportsMutex);
    // Returns a copy made under the lock, so the caller can walk it while new reports arrive.
    return impl_->reports;
}

std::string SampleService::dataDirBelow(const std::string& assetRoot) {
    // An empty root must give a relative path; adding the slash would point at the file system's
    // root. "assets" and "assets/" both give "assets/sample-service".
    if (assetRoot.empty())
        return "sample-service";
    return assetRoot.back() == '/' ? assetRoot + "sample-service" : assetRoot + "/sample-service";
}
