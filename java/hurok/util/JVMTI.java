package hurok.util;

/**
 * CPU time of the calling thread, answered by the native library cputimer.
 *
 * <p>The natives are bound by name: either because the virtual machine was
 * started with cputimer as its agent ({@code -agentpath:.../libcputimer.so}), or
 * because the host loaded the library with {@code System.load} or
 * {@code System.loadLibrary("cputimer")}. This class loads nothing itself. Only
 * the agent start-up grants the capability to read thread CPU time; a library
 * loaded just as a native library answers false and 0.
 */
public final class JVMTI {
    private JVMTI() {
    }

    /** True when cputimer was started as the virtual machine's agent. */
    public static native boolean isProfilerRunning_native();

    /** The calling thread's CPU time in nanoseconds, 0 without the agent. */
    public static native long getCurrentThreadCpuTime_native();

    /**
     * The calling thread's CPU time in nanoseconds; call it only after
     * {@link #isProfilerRunning_native()} answered true.
     */
    public static native long getCurrentThreadCpuTimeUnsafe_native();
}
