package org.habitgame;

// An older host: most methods are missing, one has the wrong signature, one throws.
public class PartialActivity {
    private static final PartialActivity INSTANCE = new PartialActivity();
    public static int showWebViewCalls;

    public static Object cppCall_logsth() { return INSTANCE; }

    public int getPackageID() { return 7; }
    public void showWebViewJNI(String url) { showWebViewCalls++; }
    public void forceUpdateAppJNI() { throw new IllegalStateException("no store"); }
    public int getVersionCodeJni() { throw new IllegalStateException("no package manager"); }

    // The callback declared as an instance method.
    public native void nativeOnResumeCallback();

    public static void returnToForeground() { INSTANCE.nativeOnResumeCallback(); }
}
