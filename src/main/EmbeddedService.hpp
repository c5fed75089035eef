#pragma once

#include <string>

// The sample service the program serves itself from when no service is configured, opened from its module
// (sample-service/ServiceModule.hpp) when it is started: a window starts it after its first frame, which no
// request comes before.
class EmbeddedService {
public:
    EmbeddedService() = default;
    ~EmbeddedService();
    EmbeddedService(const EmbeddedService&) = delete;
    EmbeddedService& operator=(const EmbeddedService&) = delete;

    // Opens the module and serves the data folder below the asset root `assets` on `preferredPort` when it
    // is free, else on any free port. False, with problem(), when the module cannot be opened or the service
    // cannot start.
    bool start(const std::string& assets, int preferredPort);
    // "http://127.0.0.1:PORT" while it runs.
    std::string baseUrl() const;
    const std::string& problem() const { return problem_; }
    // Stops serving; safe to call twice.
    void stop();

private:
    void* service_ = nullptr;
    std::string problem_;
};
