/*
 * Holds what passes between calling code and the HTTP client: a request is filled through its
 * setters and sent, and its callback later receives a response that refers back to it.
 * HttpClient::send copies the URL, type and body, so changing them afterwards does not affect that
 * transfer. The callback is instead read from the request at delivery.
 */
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
    using Callback = std::function<void(HttpClient* client, HttpResponse* response)>;

    static HttpRequest* create();
    HttpRequest() = default;

    void setUrl(const std::string& url) { url_ = url; }
    const std::string& getUrl() const { return url_; }
    void setRequestType(Type type) { type_ = type; }
    Type getRequestType() const { return type_; }
    // Copies the bytes by count, so zero bytes are kept; a later call replaces the earlier data.
    void setRequestData(const char* data, std::size_t size) { data_.assign(data, data + size); }
    const std::vector<char>& getRequestData() const { return data_; }
    void setResponseCallback(Callback callback) { callback_ = std::move(callback); }
    const Callback& getResponseCallback() const { return callback_; }
    void setTag(const std::string& tag) { tag_ = tag; }
    const std::string& getTag() const { return tag_; }

private:
    std::string url_;
    Type type_ = Type::GET;
    std::vector<char> data_;
    Callback callback_;
    std::string tag_;
};

// The outcome: succeeded means the transfer completed with a 2xx status.
class HttpResponse : public Ref {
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
