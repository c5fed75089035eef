/*
 * Runs JniHost against a real JVM inside the test process, with Java test classes in the
 * activity's place. Calls go out through JniHost, and their effect is read back from static Java
 * fields with the fixture's own JNI helpers. The JVM is shared by the tests, so those fields
 * outlive a single test, and counters are compared with a value read beforehand. The fixture also
 * collects the trace lines of each test and fails it if a Java exception is still pending at its
 * end.
 */
#include "host/jni/JniHost.hpp"

#include "engine/base/Trace.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// One JVM for the whole program (a process cannot create a second one), on the compiled test classes.
JavaVM* jvm() {
    // The static makes the first caller create the JVM and later callers reuse it. A failed start
    // is kept as null and not tried again.
    static JavaVM* vm = [] {
        // JavaVMOption holds a bare char pointer, so the text needs storage that lasts through the
        // creation call. The -Xrs option makes the JVM leave signals such as SIGINT and SIGTERM to
        // the test program.
        static std::string classPath = std::string("-Djava.class.path=") + HABIT_JAVA_CLASSES;
        JavaVMOption options[] = {{classPath.data(), nullptr}, {const_cast<char*>("-Xrs"), nullptr}};
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = 2;
        args.options = options;
        // With JNI_FALSE an option the JVM does not know makes the creation fail instead of being
        // dropped in silence.
        args.ignoreUnrecognized = JNI_FALSE;
        JavaVM* created = nullptr;
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&env), &args) != JNI_OK)
            return static_cast<JavaVM*>(nullptr);
        return created;
    }();
    return vm;
}

// GetEnv answers only for a thread attached to the JVM and leaves the pointer null on others. The
// fixture's helpers therefore belong on the main thread, which created the JVM.
JNIEnv* env() {
    void* e = nullptr;
    jvm()->GetEnv(&e, JNI_VERSION_1_6);
    return static_cast<JNIEnv*>(e);
}

constexpr const char* APP = "org/habitgame/AppActivity";
// Korean, a 4-byte character and an embedded NUL: NewStringUTF would mangle all three.
const std::string HARD_TEXT =
    std::string("https://example.com/\xEC\x9D\xB4\xEB\xB2\xA4\xED\x8A\xB8?e=\xF0\x9F\x98\x80") +
    std::string("\0x", 2);

class JniHostTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(jvm(), nullptr) << "the JVM did not start";
        listener_ =
            engine::Trace::shared().addListener([this](const std::string& line) { lines_.push_back(line); });
    }
    // The listener captures this, so it has to be removed before the fixture dies; a later trace
    // line would otherwise be pushed into a destroyed vector.
    void TearDown() override {
        engine::Trace::shared().removeListener(listener_);
        EXPECT_FALSE(env()->ExceptionCheck()) << "a Java exception was left pending";
    }

    jclass appClass() { return env()->FindClass(APP); }
    // The test thread never returns into Java, which would free its local references, so the
    // helpers delete their own. The text is copied out before its reference goes.
    std::string staticString(const char* cls, const char* field) {
        JNIEnv* e = env();
        jclass c = e->FindClass(cls);
        jobject value = e->GetStaticObjectField(c, e->GetStaticFieldID(c, field, "Ljava/lang/String;"));
        std::string out = JniHost::utf8FromString(e, static_cast<jstring>(value));
        e->DeleteLocalRef(value);
        e->DeleteLocalRef(c);
        return out;
    }
    int staticInt(const char* cls, const char* field) {
        JNIEnv* e = env();
        jclass c = e->FindClass(cls);
        int value = e->GetStaticIntField(c, e->GetStaticFieldID(c, field, "I"));
        e->DeleteLocalRef(c);
        return value;
    }
    // The value lives in the JVM's copy of the class, not in the fixture, so it stays changed
    // after the test that set it.
    void setStaticBoolean(const char* field, bool value) {
        jclass c = appClass();
        env()->SetStaticBooleanField(c, env()->GetStaticFieldID(c, field, "Z"), value);
        env()->DeleteLocalRef(c);
    }
    void callStatic(const char* cls, const char* method) {
        JNIEnv* e = env();
        jclass c = e->FindClass(cls);
        e->CallStaticVoidMethod(c, e->GetStaticMethodID(c, method, "()V"));
        e->DeleteLocalRef(c);
    }

    // Filled by the listener from SetUp on, one entry per trace line, in the order of the calls.
    std::vector<std::string> lines_;
    int listener_ = 0;
};

TEST_F(JniHostTest, QueriesReachTheActivityInstance) {
    JniHost host(jvm());
    int gettersBefore = staticInt(APP, "getterCalls");
    EXPECT_TRUE(host.isReachable());
    EXPECT_TRUE(host.isWifiConnected());
    EXPECT_FALSE(host.isNetWorkConnected());
    EXPECT_EQ(host.getVersionCode(), 42);
    EXPECT_EQ(host.getPackageID(), "org.habitgame.\xED\x85\x8C\xEC\x8A\xA4\xED\x8A\xB8\xF0\x9F\x98\x80");
    setStaticBoolean("wifi", false);
    setStaticBoolean("network", true);
    EXPECT_FALSE(host.isWifiConnected());
    EXPECT_TRUE(host.isNetWorkConnected());
    // Five queries come before the two switches and two after them, which makes 7. The switches
    // and staticInt touch the fields directly and do not pass through the getter.
    EXPECT_EQ(staticInt(APP, "getterCalls") - gettersBefore, 7) << "the instance is asked for on every call";
    EXPECT_TRUE(lines_.empty()) << "queries are not traced";
}

TEST_F(JniHostTest, ActionsPassUtf8StringsIntactAndAreTraced) {
    JniHost host(jvm());
    host.moveAppStore("com.other.app");
    host.showWebView(HARD_TEXT);
    host.moveWebView("https://event.example.com/\xED\x95\x9C");
    host.moveYoutube("https://www.youtube.com/c/x");
    int updates = staticInt(APP, "forceUpdates");
    host.forceUpdateApp();
    EXPECT_EQ(staticString(APP, "storeId"), "com.other.app");
    // std::string compares by length, so text cut at the embedded NUL would fail here.
    EXPECT_EQ(staticString(APP, "webView"), HARD_TEXT);
    EXPECT_EQ(staticString(APP, "eventLink"), "https://event.example.com/\xED\x95\x9C");
    EXPECT_EQ(staticString(APP, "youtube"), "https://www.youtube.com/c/x");
    EXPECT_EQ(staticInt(APP, "forceUpdates"), updates + 1);
    // Five actions give five lines in call order, so index 0 is moveAppStore and index 4 is
    // forceUpdateApp, whose missing argument is traced as null. The size is asserted first because
    // the indexing relies on it.
    ASSERT_EQ(lines_.size(), 5u);
    EXPECT_NE(lines_[0].find(R"("call":"moveAppStoreJNI","arg":"com.other.app")"), std::string::npos);
    EXPECT_NE(lines_[4].find(R"("call":"forceUpdateAppJNI","arg":null)"), std::string::npos);
}

TEST_F(JniHostTest, MalformedUtf8BecomesReplacementCharacters) {
    JNIEnv* e = env();
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, the b would join \xFF. The byte 0xFF never occurs in UTF-8, so it must turn into
    // U+FFFD, whose UTF-8 form is EF BF BD, with both neighbours kept.
    jstring text = JniHost::newUtf8String(e, "a\xFF"
                                             "b");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(JniHost::utf8FromString(e, text), "a\xEF\xBF\xBD"
                                                "b");
    e->DeleteLocalRef(text);
    EXPECT_EQ(JniHost::utf8FromString(e, nullptr), "");
}

TEST_F(JniHostTest, FailedLookupsGiveTheFixedDefaults) {
    struct Case {
        const char* activityClass;
        const char* why;
    };
    const Case cases[] = {
        {"org/habitgame/Missing", "no such class"},
        {"java/lang/String", "no cppCall_logsth"},
        {"org/habitgame/NullActivity", "the getter answers null"},
        {"org/habitgame/ThrowingActivity", "the getter throws"},
        {"org/habitgame/StrangerActivity", "the instance is of another class"},
        {"org/habitgame/PartialActivity", "methods missing, mistyped or throwing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        JniHost host(jvm(), c.activityClass);
        EXPECT_FALSE(host.isWifiConnected());
        EXPECT_TRUE(host.isNetWorkConnected());
        EXPECT_EQ(host.getVersionCode(), JniHost::VERSION_CODE_UNKNOWN);
        EXPECT_EQ(host.getPackageID(), "");
        // The actions return nothing, so what is checked is that they come back at all and leave
        // no exception pending.
        host.moveAppStore("x");
        host.moveWebView("https://example.com");
        host.moveYoutube("https://example.com");
        host.forceUpdateApp();
        // Checked inside the loop because most JNI calls are not allowed while an exception is
        // pending, and so that the failure names its own case.
        EXPECT_FALSE(env()->ExceptionCheck());
    }
    EXPECT_EQ(JniHost::VERSION_CODE_UNKNOWN, INT_MAX);
    // Reachable means that the activity instance can be had, not that its methods exist: the
    // partial class passes although its queries fall back to the defaults.
    EXPECT_FALSE(JniHost(jvm(), "org/habitgame/NullActivity").isReachable());
    EXPECT_TRUE(JniHost(jvm(), "org/habitgame/PartialActivity").isReachable());

    // A method that is present still works next to missing ones.
    JniHost partial(jvm(), "org/habitgame/PartialActivity");
    int before = staticInt("org/habitgame/PartialActivity", "showWebViewCalls");
    partial.showWebView("https://example.com");
    EXPECT_EQ(staticInt("org/habitgame/PartialActivity", "showWebViewCalls"), before + 1);
}

TEST_F(JniHostTest, ResumeCallbackReachesTheHostFromJava) {
    int resumed = 0;
    // The callback is set on Host, not on one JniHost, so calls from both Java classes below add
    // to the same counter: two from the first, a third from the partial one.
    Host::setResumeCallback([&] { ++resumed; });
    JniHost host(jvm());
    ASSERT_TRUE(host.registerNatives());
    callStatic(APP, "returnToForeground");
    callStatic(APP, "returnToForeground");
    EXPECT_EQ(resumed, 2);

    JniHost partial(jvm(), "org/habitgame/PartialActivity");
    ASSERT_TRUE(partial.registerNatives()) << "an instance native method works as well";
    callStatic("org/habitgame/PartialActivity", "returnToForeground");
    EXPECT_EQ(resumed, 3);

    EXPECT_FALSE(JniHost(jvm(), "org/habitgame/NullActivity").registerNatives());
    EXPECT_FALSE(JniHost(jvm(), "org/habitgame/Missing").registerNatives());
    // The callback refers to a local variable of this test and must not stay installed once that
    // is gone.
    Host::setResumeCallback(nullptr);
}

// A JNIEnv is valid only on its own thread, so the host cannot reuse the main thread's here. The
// join comes before the results are read, which keeps the two threads from touching them at once.
TEST_F(JniHostTest, AThreadNotYetAttachedIsAttachedForTheCall) {
    JniHost host(jvm());
    int version = 0;
    std::string packageId;
    std::thread worker([&] {
        version = host.getVersionCode();
        packageId = host.getPackageID();
    });
    worker.join();
    EXPECT_EQ(version, 42);
    EXPECT_FALSE(packageId.empty());
}

} // namespace
