package org.habitgame;

// A host whose getter answers an object of another class.
public class StrangerActivity {
    public static Object cppCall_logsth() { return "not an activity"; }
    public boolean isWifiConnectedJNI() { return true; }
}
