#pragma once

#include "engine/base/Ref.hpp"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class HttpClient;
class HttpResponse;

// One HTTP request. Kept alive by the client until its response handler has run.
class HttpRequest : public Ref {
public:
    enum class Type { GET, POST };
    // Which transfers a request shares its origin's connections with. `Background` is for requests nobody
    // waits for (reports sent and forgotten): they have transfers of their own, so however slowly the
    // service takes them, a `Main` request (one whose answer someone waits for) never queues behind them.
    enum class Lane { Main, Background };
    using Callback = std::function<void(HttpClient* client, HttpResponse* response)>;

    static HttpRequest* create();
    HttpRequest() = default;

    void setUrl(const std::string& url) { url_ = url; }
    const std::string& getUrl() const { return url_; }
    void setRequestType(Type type) { type_ = type; }
    Type getRequestType() const { return type_; }
    void setRequestData(const char* data, std::size_t size) { data_.assign(data, data + size); }
    const std::vector<char>& getRequestData() const { return data_; }
    void setResponseCallback(Callback callback) { callback_ = std::move(callback); }
    const Callback& getResponseCallback() const { return callback_; }
    void setTag(const std::string& tag) { tag_ = tag; }
    const std::string& getTag() const { return tag_; }
    void setLane(Lane lane) { lane_ = lane; }
    Lane getLane() const { return lane_; }
    // Extra header lines ("Name: value") sent with the request where the transport can set them (the
    // browser's fetch sets no User-Agent). A line with a CR, LF or NUL byte is never sent.
    void setHeaders(std::vector<std::string> headers) { headers_ = std::move(headers); }
    const std::vector<std::string>& getHeaders() const { return headers_; }

private:
    std::string url_;
    Type type_ = Type::GET;
    Lane lane_ = Lane::Main;
    std::vector<std::string> headers_;
    std::vector<char> data_;
    Callback callback_;
    std::string tag_;
};

// The outcome: succeeded means the transfer completed with a 2xx status. Not counted: the client makes one
// per answer and it lives only while the request's handler runs (a handler keeps what it needs by copy).
class HttpResponse {
public:
    explicit HttpResponse(HttpRequest* request) : request_(request) {}
    HttpRequest* getHttpRequest() const { return request_.get(); }
    bool isSucceed() const { return succeeded_; }
    long getResponseCode() const { return status_; }
    const std::vector<char>& getResponseData() const { return data_; }
    // Empty after a success; otherwise the limit's text, the transport's error or, for a plain
    // 404, "HTTP status 404".
    const std::string& getErrorBuffer() const { return error_; }

    void setSucceed(bool ok) { succeeded_ = ok; }
    void setResponseCode(long status) { status_ = status; }
    // Writable so the client can move the received bytes in without copying them.
    std::vector<char>& responseData() { return data_; }
    void setErrorBuffer(const std::string& error) { error_ = error; }

private:
    RefPtr<HttpRequest> request_;
    bool succeeded_ = false;
    long status_ = 0;
    std::vector<char> data_;
    std::string error_;
};

} // namespace engine
