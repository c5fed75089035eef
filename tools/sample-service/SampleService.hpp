#pragma once

#include <memory>
#include <string>
#include <vector>

// A small real HTTP server that plays the publisher's start-up and report service on loopback:
//   POST /rpc/mobile/other/main/init/v2   the start-up answer of the requested language ("korean" or English)
//   POST /rpc/mobile/advertise/{show,click,event}   one JSON line per report, answer "{}"
//   GET  /pictures/<name>.png (.jpg, .jpeg)   a picture of the pictures folder, PNG or JPEG
// The answers are plain answer files, as a publisher's service sends them. "{base}" in one is replaced by
// this server's address, and the pictures it names on other servers are served from the pictures folder by
// name.
//   GET  /policy/<name>, /pages/<name>   a tiny HTML page
//   GET  /<file>   with serveFiles, a file of that folder (the web build's page)
// Anything else is 404. Used by the end-to-end tests, and embedded by habitgame when no service is
// configured.
class SampleService {
public:
    SampleService();
    ~SampleService();
    SampleService(const SampleService&) = delete;
    SampleService& operator=(const SampleService&) = delete;

    // The folder with the answers and "pictures/"; habitgame uses "<asset root>/sample-service". The answers:
    // "startup_ko.json" and "startup_en.json" (either one serves both languages when the other is missing),
    // else "startup.json" for both, or in the older form {"ko": {...}, "en": {...}}.
    void setDataDir(const std::string& dir);
    // Answer files instead of the data folder's: one for each language, or one ("" for the other) for both.
    // A file that is not a JSON object is served as written.
    void setAnswerFiles(const std::string& korean, const std::string& english);
    // The pictures folder instead of "<data dir>/pictures".
    void setPicturesDir(const std::string& dir);
    const std::string& dataDir() const;
    // Reports are appended to this file as JSON lines ("" keeps them in memory only).
    void setReportsFile(const std::string& path);
    // Also serves the files of `dir` below "/" (index.html for "/"), so a web page and the service it
    // calls share one origin (the browser build). False when `dir` is not a folder.
    bool serveFiles(const std::string& dir);

    // Binds 127.0.0.1 (port 0 picks a free port) and serves on a background thread. False, with
    // lastError(), when the data cannot be read or the port cannot be bound.
    bool start(int port = 0);
    // Stops serving and joins the thread; safe to call twice.
    void stop();
    bool isRunning() const;
    int port() const;
    // "http://127.0.0.1:PORT"
    std::string baseUrl() const;
    const std::string& lastError() const;

    // Every report received so far, as the JSON lines written to the reports file.
    std::vector<std::string> reports() const;

    // The data folder below an asset root.
    static std::string dataDirBelow(const std::string& assetRoot);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
