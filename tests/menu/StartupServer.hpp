/*
 * Answers the client's start-up exchange over loopback from state a test can change between
 * exchanges. Setters run on the test's thread while the handler runs on server threads, so both
 * take one mutex, and each request sees the values as they stand when it arrives. A request goes
 * through three branches in order: the start-up POST, then picture GETs, then an empty JSON object
 * for the rest, which covers the reports. Recording happens in the wrapped server before the
 * handler runs, so refused and unmatched requests are listed too.
 */
#pragma once

// A loopback start-up service for main-scene tests: the answer is the test's JSON (with "{base}" replaced by
// the server's address), pictures come from the sample service's folder (or a named stand-in file, or bytes
// the test made), reports are recorded.

#include "net/LoopbackServer.hpp"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace menutest {

class StartupServer {
public:
    StartupServer()
        : server_([this](const httplib::Request& request, httplib::Response& response) {
              answer(request, response);
          }) {}

    // The status goes out with the start-up answer only; pictures and reports are unaffected.
    // Calling this without a status puts it back to 200, so an earlier failure does not linger.
    void setAnswer(std::string json, int status = 200) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(json);
        status_ = status;
    }
    // Serves `file` (a sample-service picture) for requests of picture `name`.
    void servePictureAs(const std::string& name, const std::string& file) {
        std::lock_guard<std::mutex> lock(mutex_);
        pictureFiles_[name] = file;
    }
    // Serves `bytes` for requests of picture `name`.
    void servePictureBytes(const std::string& name, const std::string& bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        pictureBytes_[name] = bytes;
    }
    std::string base() const { return server_.base(); }
    std::vector<nettest::Received> received() const { return server_.received(); }
    // Bodies of the POSTs to `path`, in order.
    std::vector<std::string> bodies(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& r : received())
            if (r.method == "POST" && r.path == path)
                out.push_back(r.body);
        return out;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        // Held for the whole answer, including the file read, so a setter called meanwhile waits
        // and no request sees a half-changed answer and status.
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string base = server_.base();
        if (request.method == "POST" && request.path == "/rpc/mobile/other/main/init/v2") {
            std::string json = answer_;
            // Searches from the start each time until none is left. This ends because the address
            // put in contains no "{base}" itself. The 6 is the length of that mark:
            // "{base}/pages/e1" becomes the server's address followed by "/pages/e1".
            for (std::size_t at; (at = json.find("{base}")) != std::string::npos;)
                json.replace(at, 6, base);
            response.status = status_;
            response.set_content(json, "application/json");
            return;
        }
        if (request.method == "GET" && request.path.rfind("/pictures/", 0) == 0) {
            // Skips the 10 characters of "/pictures/", so "/pictures/event_1.png" looks up
            // "event_1.png". The query is not part of request.path and plays no role in the
            // choice.
            std::string name = request.path.substr(10);
            if (auto chosen = pictureBytes_.find(name); chosen != pictureBytes_.end()) {
                response.set_content(chosen->second, "image/png");
                return;
            }
            auto it = pictureFiles_.find(name);
            std::ifstream in(std::string(HABIT_ASSETS_DIR) + "/sample-service/pictures/" +
                                 (it != pictureFiles_.end() ? it->second : name),
                             std::ios::binary);
            if (!in) {
                response.status = 404;
                return;
            }
            std::stringstream bytes;
            bytes << in.rdbuf();
            response.set_content(bytes.str(), "image/png");
            return;
        }
        response.set_content("{}", "application/json");
    }

    mutable std::mutex mutex_;
    std::string answer_ = "{}";
    int status_ = 200;
    std::map<std::string, std::string> pictureFiles_;
    std::map<std::string, std::string> pictureBytes_;
    // Must stay the last member: its constructor starts the listening thread, whose handler uses
    // the mutex, answer and maps above. Members are destroyed in reverse order, so the thread is
    // also joined before those go away.
    nettest::LoopbackServer server_;
};

// The sample answer's shape: header pictures, two events and three promoted apps.
inline const char* kFullAnswer = R"({
  "popup_period": 24, "time": 1767225600000,
  "status_info": {"version_code": 1, "active": 1},
  "youtube_info": {"link": "{base}/pages/video", "img": "{base}/pictures/youtube.png"},
  "more_info": {"package": "com.example.more", "icon": "{base}/pictures/more_apps.png"},
  "event_info": [
    {"tbl_key": "1", "event_name": "Sticker event", "interval": 86400000, "event_link": "{base}/pages/e1",
     "img_url": "{base}/pictures/event_1.png", "btn_text": "See more", "fix_date": 101},
    {"tbl_key": "2", "event_name": "New friend", "interval": 86400000, "event_link": "{base}/pages/e2",
     "img_url": "{base}/pictures/event_2.png", "btn_text": "Look", "fix_date": 102}
  ],
  "popup_list": [
    {"package": "com.example.wash", "img_text": "Wash", "img_url": "{base}/pictures/", "img": "app_1.png", "fix_date": 201},
    {"package": "com.example.sleep", "img_text": "Sleep", "img_url": "{base}/pictures/", "img": "app_2.png", "fix_date": 202},
    {"package": "com.example.eat", "img_text": "Eat", "img_url": "{base}/pictures/", "img": "app_3.png", "fix_date": 203}
  ]})";

// Header pictures only: no events, no promoted apps.
inline const char* kHeaderOnlyAnswer = R"({
  "time": 5000, "status_info": {"version_code": 1, "active": 1},
  "youtube_info": {"link": "{base}/pages/video", "img": "{base}/pictures/youtube.png"},
  "more_info": {"package": "com.example.more", "icon": "{base}/pictures/more_apps.png"}})";

} // namespace menutest
