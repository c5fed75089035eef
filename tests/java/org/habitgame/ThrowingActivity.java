package org.habitgame;

// A host whose getter throws.
public class ThrowingActivity {
    public static Object cppCall_logsth() { throw new RuntimeException("not ready"); }
}
