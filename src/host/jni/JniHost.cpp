/*
 * Carries out each host operation as a Java call in fixed stages: get the thread's environment,
 * find the activity class and instance, look up the method, invoke it, then clear and log whatever
 * was thrown. A failed stage ends the operation early with its default. Most JNI functions must
 * not be called while an exception is pending, so exceptions are cleared between stages. Actions
 * are traced before the environment is sought, so they appear in the trace even when Java is not
 * reached. In the other direction, a registered native function passes Java's resume notice on to
 * Host.
 */
#include "host/jni/JniHost.hpp"

#include "engine/base/Log.hpp"
#include "host/HostTrace.hpp"

#include <vector>

namespace {

// Clears a pending Java exception; true when there was one.
bool clearException(JNIEnv* env) {
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

void JNICALL nativeOnResumeCallback(JNIEnv*, jobject) {
    Host::deliverResumeCallback();
}

// A thread this host attached is detached again when it ends, as the JVM requires.
struct ThreadDetacher {
    // Stays null on a thread that already belonged to the JVM, so such a thread is not detached
    // here.
    JavaVM* vm = nullptr;
    ~ThreadDetacher() {
        if (vm)
            vm->DetachCurrentThread();
    }
};
// One per thread, because DetachCurrentThread acts on the calling thread: the destructor has to
// run on the very thread that was attached.
thread_local ThreadDetacher attachedThread;

} // namespace

// Releases local references at the end of a scope.
class JniHost::LocalRefs {
public:
    explicit LocalRefs(JNIEnv* env) : env_(env) {}
    // A copy would delete every reference twice.
    LocalRefs(const LocalRefs&) = delete;
    LocalRefs& operator=(const LocalRefs&) = delete;
    // DeleteLocalRef is one of the few JNI functions allowed while an exception is pending, so
    // this may run on any return path. On an attached native thread there is no return to Java
    // that would free the references, and without this they would pile up.
    ~LocalRefs() {
        for (jobject ref : refs_)
            env_->DeleteLocalRef(ref);
    }
    // Returns its argument with its type kept, so a JNI call can be wrapped in place. Null is
    // skipped, which lets callers add a result before they check it.
    template <typename T> T add(T ref) {
        if (ref)
            refs_.push_back(ref);
        return ref;
    }

private:
    JNIEnv* env_;
    std::vector<jobject> refs_;
};

JniHost::JniHost(JavaVM* vm, std::string activityClass) : vm_(vm), activityClass_(std::move(activityClass)) {}

// A JNIEnv is valid on one thread only, so it is asked for on each call and not stored.
JNIEnv* JniHost::env() {
    if (!vm_)
        return nullptr;
    void* env = nullptr;
    jint status = vm_->GetEnv(&env, JNI_VERSION_1_6);
    if (status == JNI_EDETACHED) {
        // As a daemon, so an attached game thread never holds up the JVM's shutdown.
        if (vm_->AttachCurrentThreadAsDaemon(&env, nullptr) != JNI_OK) {
            engine::log("JniHost: cannot attach the thread to the JVM");
            return nullptr;
        }
        // Set only where this host did the attaching. Later calls on the same thread get JNI_OK
        // from GetEnv and skip this branch.
        attachedThread.vm = vm_;
    } else if (status != JNI_OK) {
        engine::log("JniHost: no JNI environment (%d)", static_cast<int>(status));
        return nullptr;
    }
    return static_cast<JNIEnv*>(env);
}

// On failure `cls` may still hold a reference, when the class was found but the getter or the
// instance was not. Callers therefore set both outputs to null beforehand and release both
// whatever the result.
bool JniHost::activity(JNIEnv* env, jclass& cls, jobject& instance, const char* forMethod) {
    cls = env->FindClass(activityClass_.c_str());
    // The exception test stands first so that it runs even when the result is null; the other
    // order would leave the exception pending.
    if (clearException(env) || !cls) {
        engine::log("JniHost: %s: class %s not found", forMethod, activityClass_.c_str());
        cls = nullptr;
        return false;
    }
    jmethodID getter = env->GetStaticMethodID(cls, "cppCall_logsth", "()Ljava/lang/Object;");
    if (clearException(env) || !getter) {
        engine::log("JniHost: %s: %s has no cppCall_logsth", forMethod, activityClass_.c_str());
        return false;
    }
    instance = env->CallStaticObjectMethod(cls, getter);
    if (clearException(env) || !instance) {
        engine::log("JniHost: %s: no activity instance", forMethod);
        if (instance)
            env->DeleteLocalRef(instance);
        instance = nullptr;
        return false;
    }
    return true;
}

jmethodID JniHost::method(JNIEnv* env, jobject instance, const char* name, const char* signature) {
    // Looked up on the instance's own class: the getter returns a plain Object, so only a method of that
    // class is safe to call on it.
    jclass cls = env->GetObjectClass(instance);
    jmethodID id = cls ? env->GetMethodID(cls, name, signature) : nullptr;
    bool threw = clearException(env);
    // The class reference can go before the id is used: a method id stays valid while its class is
    // loaded, and the instance keeps it loaded.
    if (cls)
        env->DeleteLocalRef(cls);
    if (threw || !id) {
        engine::log("JniHost: %s%s not found on the activity of %s", name, signature, activityClass_.c_str());
        return nullptr;
    }
    return id;
}

jmethodID JniHost::activityMethod(JNIEnv* env, LocalRefs& refs, const char* name, const char* signature,
                                  jobject& instance) {
    jclass cls = nullptr;
    instance = nullptr;
    bool found = activity(env, cls, instance, name);
    // Both are handed over before the result is looked at, so a class found without an instance is
    // released as well.
    refs.add(cls);
    refs.add(instance);
    if (!found)
        return nullptr;
    return method(env, instance, name, signature);
}

// `name` must be a Java method without arguments that returns boolean, which is what "()Z" says.
// The caller cannot tell `fallback` from a real answer.
bool JniHost::callBoolean(const char* name, bool fallback) {
    JNIEnv* e = env();
    if (!e)
        return fallback;
    LocalRefs refs(e);
    jobject instance = nullptr;
    jmethodID id = activityMethod(e, refs, name, "()Z", instance);
    if (!id)
        return fallback;
    jboolean result = e->CallBooleanMethod(instance, id);
    // The returned value means nothing if Java threw, so this check comes before `result` is read.
    if (clearException(e)) {
        engine::log("JniHost: %s threw", name);
        return fallback;
    }
    return result == JNI_TRUE;
}

bool JniHost::isWifiConnected() {
    return callBoolean("isWifiConnectedJNI", false);
}

bool JniHost::isNetWorkConnected() {
    return callBoolean("isNetWorkConnectedJNI", true);
}

int JniHost::getVersionCode() {
    JNIEnv* e = env();
    if (!e)
        return VERSION_CODE_UNKNOWN;
    LocalRefs refs(e);
    jobject instance = nullptr;
    jmethodID id = activityMethod(e, refs, "getVersionCodeJni", "()I", instance);
    if (!id)
        return VERSION_CODE_UNKNOWN;
    jint result = e->CallIntMethod(instance, id);
    if (clearException(e)) {
        engine::log("JniHost: getVersionCodeJni threw");
        return VERSION_CODE_UNKNOWN;
    }
    return static_cast<int>(result);
}

std::string JniHost::getPackageID() {
    JNIEnv* e = env();
    if (!e)
        return "";
    LocalRefs refs(e);
    jobject instance = nullptr;
    jmethodID id = activityMethod(e, refs, "getPackageID", "()Ljava/lang/String;", instance);
    if (!id)
        return "";
    jobject result = refs.add(e->CallObjectMethod(instance, id));
    if (clearException(e)) {
        engine::log("JniHost: getPackageID threw");
        return "";
    }
    // A null string returned without an exception also ends as "", through the null check in
    // utf8FromString.
    return utf8FromString(e, static_cast<jstring>(result));
}

// `name` serves both as the trace label and as the Java method to look up, so changing it at a
// call site changes both.
void JniHost::callWithString(const char* name, const std::string& arg) {
    traceHostCall(name, &arg);
    JNIEnv* e = env();
    if (!e)
        return;
    LocalRefs refs(e);
    jobject instance = nullptr;
    jmethodID id = activityMethod(e, refs, name, "(Ljava/lang/String;)V", instance);
    if (!id)
        return;
    // Made only after the method is found, so nothing is converted when there is nothing to call.
    // On null the exception is already cleared, and the action ends here.
    jstring text = refs.add(newUtf8String(e, arg));
    if (!text)
        return;
    e->CallVoidMethod(instance, id, text);
    if (clearException(e))
        engine::log("JniHost: %s threw", name);
}

void JniHost::moveAppStore(const std::string& storeId) {
    callWithString("moveAppStoreJNI", storeId);
}
void JniHost::showWebView(const std::string& url) {
    callWithString("showWebViewJNI", url);
}
void JniHost::moveWebView(const std::string& link) {
    callWithString("moveWebView", link);
}
void JniHost::moveYoutube(const std::string& link) {
    callWithString("moveYoutubeJni", link);
}

// Takes no argument, so it does not go through callWithString and traces a null `arg` instead.
void JniHost::forceUpdateApp() {
    traceHostCall("forceUpdateAppJNI", nullptr);
    JNIEnv* e = env();
    if (!e)
        return;
    LocalRefs refs(e);
    jobject instance = nullptr;
    if (jmethodID id = activityMethod(e, refs, "forceUpdateAppJNI", "()V", instance)) {
        e->CallVoidMethod(instance, id);
        if (clearException(e))
            engine::log("JniHost: forceUpdateAppJNI threw");
    }
}

bool JniHost::isReachable() {
    JNIEnv* e = env();
    if (!e)
        return false;
    LocalRefs refs(e);
    jclass cls = nullptr;
    jobject instance = nullptr;
    // The last argument only labels log lines here; no Java method of that name is looked up. The
    // lookup runs afresh each time, so the answer can change as the activity comes and goes.
    bool found = activity(e, cls, instance, "isReachable");
    refs.add(cls);
    refs.add(instance);
    return found;
}

bool JniHost::registerNatives() {
    JNIEnv* e = env();
    if (!e)
        return false;
    LocalRefs refs(e);
    // Registration needs the class but no activity instance, so it can be done before one exists.
    jclass cls = refs.add(e->FindClass(activityClass_.c_str()));
    if (clearException(e) || !cls) {
        engine::log("JniHost: class %s not found; no resume callback", activityClass_.c_str());
        return false;
    }
    // One function serves a static and an instance native method alike: the second argument is the class or
    // the instance, and it is not used.
    JNINativeMethod natives[] = {
        {const_cast<char*>("nativeOnResumeCallback"), const_cast<char*>("()V"),
         reinterpret_cast<void*>(&nativeOnResumeCallback)},
    };
    // When the class declares no matching native method, RegisterNatives fails and leaves a
    // NoSuchMethodError pending. The failed comparison then skips the clearException on this line,
    // which is why the branch calls it again.
    if (e->RegisterNatives(cls, natives, 1) != JNI_OK || clearException(e)) {
        clearException(e);
        engine::log("JniHost: %s does not declare native nativeOnResumeCallback()V", activityClass_.c_str());
        return false;
    }
    return true;
}

// Goes through a byte array because NewStringUTF reads modified UTF-8, which writes a character
// beyond the BMP as two three-byte surrogates. U+1F600 is the four bytes F0 9F 98 80 in `utf8`, a
// form NewStringUTF does not accept. The explicit length also lets an embedded NUL through.
jstring JniHost::newUtf8String(JNIEnv* env, const std::string& utf8) {
    LocalRefs refs(env);
    jclass stringClass = refs.add(env->FindClass("java/lang/String"));
    if (clearException(env) || !stringClass)
        return nullptr;
    jmethodID constructor = env->GetMethodID(stringClass, "<init>", "([BLjava/lang/String;)V");
    if (clearException(env) || !constructor)
        return nullptr;
    jbyteArray bytes = refs.add(env->NewByteArray(static_cast<jsize>(utf8.size())));
    if (clearException(env) || !bytes)
        return nullptr;
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(utf8.size()),
                            reinterpret_cast<const jbyte*>(utf8.data()));
    // NewStringUTF is enough here, since plain ASCII letters are the same in both encodings.
    jstring charset = refs.add(env->NewStringUTF("UTF-8"));
    if (clearException(env) || !charset)
        return nullptr;
    // Not added to `refs`, because the new reference passes to the caller, who has to release it;
    // callWithString puts it in its own LocalRefs.
    jobject text = env->NewObject(stringClass, constructor, bytes, charset);
    if (clearException(env)) {
        if (text)
            env->DeleteLocalRef(text);
        return nullptr;
    }
    return static_cast<jstring>(text);
}

std::string JniHost::utf8FromString(JNIEnv* env, jstring text) {
    if (!text)
        return "";
    LocalRefs refs(env);
    jclass stringClass = refs.add(env->FindClass("java/lang/String"));
    if (clearException(env) || !stringClass)
        return "";
    jmethodID getBytes = env->GetMethodID(stringClass, "getBytes", "(Ljava/lang/String;)[B");
    if (clearException(env) || !getBytes)
        return "";
    jstring charset = refs.add(env->NewStringUTF("UTF-8"));
    if (clearException(env) || !charset)
        return "";
    auto bytes = refs.add(static_cast<jbyteArray>(env->CallObjectMethod(text, getBytes, charset)));
    if (clearException(env) || !bytes)
        return "";
    // The length counts encoded bytes, not Java characters: "é" is one character and two bytes.
    // The string is sized first so that the copy can go straight into its buffer.
    jsize length = env->GetArrayLength(bytes);
    std::string out(static_cast<std::size_t>(length), '\0');
    env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(out.data()));
    if (clearException(env))
        return "";
    return out;
}
