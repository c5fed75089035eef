package org.habitgame;

// A host activity answering every call; it records what the native side passed so the test can read it back.
public class AppActivity {
    private static final AppActivity INSTANCE = new AppActivity();

    public static boolean wifi = true;
    public static boolean network = false;
    public static int versionCode = 42;
    public static String packageId = "org.habitgame.\uD14C\uC2A4\uD2B8\uD83D\uDE00";
    public static String storeId;
    public static String webView;
    public static String eventLink;
    public static String youtube;
    public static int forceUpdates;
    public static int getterCalls;

    public static Object cppCall_logsth() {
        getterCalls++;
        return INSTANCE;
    }

    public boolean isWifiConnectedJNI() { return wifi; }
    public boolean isNetWorkConnectedJNI() { return network; }
    public int getVersionCodeJni() { return versionCode; }
    public String getPackageID() { return packageId; }
    public void moveAppStoreJNI(String id) { storeId = id; }
    public void showWebViewJNI(String url) { webView = url; }
    public void moveWebView(String link) { eventLink = link; }
    public void moveYoutubeJni(String link) { youtube = link; }
    public void forceUpdateAppJNI() { forceUpdates++; }

    public static native void nativeOnResumeCallback();

    // What the activity does when it is in the foreground again.
    public static void returnToForeground() { nativeOnResumeCallback(); }
}
