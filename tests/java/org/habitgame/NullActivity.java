package org.habitgame;

// A host whose activity is gone: the getter answers null.
public class NullActivity {
    public static Object cppCall_logsth() { return null; }
    public boolean isWifiConnectedJNI() { return true; }
}
