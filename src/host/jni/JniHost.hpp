#pragma once

#include "host/Host.hpp"

#include <jni.h>

#include <climits>
#include <string>

// The host activity reached through JNI. Every call finds the activity class, asks its static
// "cppCall_logsth" ()Ljava/lang/Object; for the activity instance and invokes the named method on it; local
// references are released after each call. Strings cross as real UTF-8 (byte arrays decoded by Java's
// String(byte[], "UTF-8") and String.getBytes("UTF-8")), so every character survives, also those outside the
// BMP. When a lookup fails (class, instance, method) or Java throws, the exception is cleared, logged, and
// the fixed default is returned: Wi-Fi false, network true, package id "", VERSION_CODE_UNKNOWN; actions do
// nothing. Calls are made on the engine's main thread (attached to the JVM on first use if it is not
// already).
class JniHost : public Host {
public:
    // The version code when the host cannot say: the largest int, so no published version counts as newer and
    // a broken host never traps the user in the forced-update box (which would end the app at every start).
    static constexpr int VERSION_CODE_UNKNOWN = INT_MAX;

    explicit JniHost(JavaVM* vm, std::string activityClass = "org/habitgame/AppActivity");

    bool isWifiConnected() override;
    bool isNetWorkConnected() override;
    int getVersionCode() override;
    std::string getPackageID() override;
    void moveAppStore(const std::string& storeId) override;
    void showWebView(const std::string& url) override;
    void moveWebView(const std::string& link) override;
    void moveYoutube(const std::string& link) override;
    void forceUpdateApp() override;
    // True when the activity class answers "cppCall_logsth" with an instance.
    bool isReachable() override;

    // Registers the native method nativeOnResumeCallback ()V of the activity class (static or instance),
    // which calls Host::deliverResumeCallback() on the thread Java calls it from: the activity must call it
    // on the engine's main thread. False (and a log line) when the class does not declare it.
    bool registerNatives();

    // Helpers for the UTF-8 crossing (also used by tests): a new local java.lang.String from UTF-8 bytes
    // (malformed bytes become U+FFFD), and the UTF-8 bytes of a Java string. Null / "" on failure.
    static jstring newUtf8String(JNIEnv* env, const std::string& utf8);
    static std::string utf8FromString(JNIEnv* env, jstring text);

private:
    // Releases the local references it was given at the end of a scope.
    class LocalRefs;

    // The thread's JNIEnv, attaching the thread when needed; null when that fails.
    JNIEnv* env();
    // Finds the class and the activity instance (new local references, released by the caller); false on
    // failure.
    bool activity(JNIEnv* env, jclass& cls, jobject& instance, const char* method);
    // Finds `name` with `signature` on the instance's class; null (exception cleared, logged) when missing.
    jmethodID method(JNIEnv* env, jobject instance, const char* name, const char* signature);
    // Finds the activity instance and its method `name` with `signature`, the new local references kept in
    // `refs`; null (logged) when the class, the instance or the method is missing.
    jmethodID activityMethod(JNIEnv* env, LocalRefs& refs, const char* name, const char* signature,
                             jobject& instance);
    bool callBoolean(const char* name, bool fallback);
    void callWithString(const char* name, const std::string& arg);

    JavaVM* vm_;
    std::string activityClass_;
};
