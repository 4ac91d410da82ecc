import hurok.util.JVMTI;

import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Checks hurok.util.JVMTI against libcputimer in a real virtual machine.
 *
 * <pre>
 *   java -Xcheck:jni -agentpath:LIB -cp CLASSES JvmtiTest agent LIB
 *   java -Xcheck:jni -cp CLASSES JvmtiTest plain LIB
 * </pre>
 *
 * In "agent" mode the natives must be bound through the agent library alone;
 * in "plain" mode the library is loaded with System.load only. The thread CPU
 * time of ThreadMXBean is the independent oracle: a reading of the agent taken
 * between two readings of the bean must lie between them. Prints one closing
 * line and exits 1 when a check failed.
 */
public final class JvmtiTest {
    private static final AtomicInteger failures = new AtomicInteger();
    private static final ThreadMXBean bean = ManagementFactory.getThreadMXBean();
    private static final long MS = 1_000_000L;
    private static final long DEADLINE_NS = 20_000 * MS;
    private static volatile long sink;

    private JvmtiTest() {
    }

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures.incrementAndGet();
            System.out.println("FAIL [" + Thread.currentThread().getName() + "]: " + what);
        }
    }

    /** A short burst of work the compiler cannot drop. */
    private static void spin() {
        long x = sink;
        for (int i = 0; i < 20_000; i++) {
            x = x * 6364136223846793005L + 1442695040888963407L;
        }
        sink = x;
    }

    private static boolean beanAvailable() {
        return bean.isCurrentThreadCpuTimeSupported() && bean.isThreadCpuTimeEnabled();
    }

    /** The agent's reading lies between two readings of the bean on this thread. */
    private static void checkAgainstBean(boolean unsafe, String where) {
        if (!beanAvailable()) {
            return;
        }
        long before = bean.getCurrentThreadCpuTime();
        long ours = unsafe ? JVMTI.getCurrentThreadCpuTimeUnsafe_native()
                           : JVMTI.getCurrentThreadCpuTime_native();
        long after = bean.getCurrentThreadCpuTime();
        check(before <= ours && ours <= after, where + ": " + (unsafe ? "unsafe " : "")
              + "reading " + ours + " ns not within the bean's " + before + ".." + after + " ns");
    }

    /**
     * Burns CPU on the calling thread until the agent reports at least
     * {@code cpuNs} more; every reading must be at least the one before, and
     * the growth can be no more than the wall time that passed.
     */
    private static void burn(long cpuNs, String where) {
        boolean useBean = beanAvailable();
        long bean0 = useBean ? bean.getCurrentThreadCpuTime() : 0;
        long wall0 = System.nanoTime();
        long first = JVMTI.getCurrentThreadCpuTime_native();
        check(first > 0, where + ": first reading " + first + " ns is not positive");
        long last = first;
        while (last - first < cpuNs) {
            long beanGrowth = useBean ? bean.getCurrentThreadCpuTime() - bean0 : 0;
            if (System.nanoTime() - wall0 > DEADLINE_NS || beanGrowth > 2 * cpuNs + 50 * MS) {
                check(false, where + ": CPU time grew only " + (last - first) + " ns while the bean saw "
                      + beanGrowth + " ns");
                return;
            }
            spin();
            long now = JVMTI.getCurrentThreadCpuTime_native();
            if (now < last) {
                check(false, where + ": reading went back from " + last + " to " + now + " ns");
                return;
            }
            last = now;
        }
        long wall = System.nanoTime() - wall0;
        // One thread cannot use more CPU than wall time; 20 ms covers clock ticks.
        check(last - first <= wall + 20 * MS, where + ": CPU time grew " + (last - first)
              + " ns in only " + wall + " ns of wall time");
    }

    private static void runThreads(int count, String name, Runnable body) throws InterruptedException {
        CountDownLatch start = new CountDownLatch(1);
        Thread[] threads = new Thread[count];
        for (int i = 0; i < count; i++) {
            threads[i] = new Thread(() -> {
                try {
                    start.await();
                    body.run();
                } catch (Throwable t) {
                    check(false, "unexpected " + t);
                }
            }, name + "-" + i);
            threads[i].start();
        }
        start.countDown();
        for (Thread t : threads) {
            t.join();
        }
    }

    private static void agentMode(String library) throws InterruptedException {
        // No System.load yet: the natives are bound through the agent library.
        check(JVMTI.isProfilerRunning_native(), "isProfilerRunning_native is false with the agent");

        checkAgainstBean(false, "main");
        burn(100 * MS, "main");
        checkAgainstBean(false, "main after burning");
        checkAgainstBean(true, "main after burning");

        long safe0 = JVMTI.getCurrentThreadCpuTime_native();
        long unsafe = JVMTI.getCurrentThreadCpuTimeUnsafe_native();
        long safe1 = JVMTI.getCurrentThreadCpuTime_native();
        check(safe0 <= unsafe && unsafe <= safe1,
              "unsafe reading " + unsafe + " not within " + safe0 + ".." + safe1);

        // Each thread reads its own time: a fresh thread starts far below the
        // main thread, which has burnt 100 ms, and a sleeping thread barely grows.
        long mainNow = JVMTI.getCurrentThreadCpuTime_native();
        runThreads(1, "sleeper", () -> {
            long t0 = JVMTI.getCurrentThreadCpuTime_native();
            check(t0 < mainNow - 50 * MS, "fresh thread reads " + t0 + " ns, main thread " + mainNow);
            checkAgainstBean(false, "fresh thread");
            try {
                Thread.sleep(300);
            } catch (InterruptedException e) {
                check(false, "interrupted");
            }
            long t1 = JVMTI.getCurrentThreadCpuTime_native();
            check(t1 >= t0 && t1 - t0 < 100 * MS, "sleeping thread went from " + t0 + " to " + t1 + " ns");
        });

        // Several threads at once, each checking its own readings.
        runThreads(4, "burner", () -> {
            checkAgainstBean(false, "burner start");
            burn(30 * MS, "burner");
            checkAgainstBean(true, "burner end");
        });

        // A host may also load the library as a native library: that is the
        // same library, still loaded as the agent.
        System.load(library);
        check(JVMTI.isProfilerRunning_native(), "isProfilerRunning_native is false after System.load");
        checkAgainstBean(false, "main after System.load");
    }

    private static void plainMode(String library) throws InterruptedException {
        boolean unbound = false;
        try {
            JVMTI.isProfilerRunning_native();
        } catch (UnsatisfiedLinkError e) {
            unbound = true;
        }
        check(unbound, "natives were bound before the library was loaded");

        System.load(library);
        check(!JVMTI.isProfilerRunning_native(), "isProfilerRunning_native is true without the agent");
        runThreads(2, "plain", () -> {
            long wall0 = System.nanoTime();
            while (System.nanoTime() - wall0 < 50 * MS) {
                spin();
                long t = JVMTI.getCurrentThreadCpuTime_native();
                check(t == 0, "getCurrentThreadCpuTime_native answered " + t + " without the agent");
                long u = JVMTI.getCurrentThreadCpuTimeUnsafe_native();
                check(u == 0, "getCurrentThreadCpuTimeUnsafe_native answered " + u + " without the agent");
                if (failures.get() > 0) {
                    return;
                }
            }
        });
        check(!JVMTI.isProfilerRunning_native(), "isProfilerRunning_native turned true without the agent");
    }

    public static void main(String[] args) throws InterruptedException {
        if (args.length != 2 || !(args[0].equals("agent") || args[0].equals("plain"))) {
            System.out.println("usage: JvmtiTest agent|plain <path to libcputimer.so>");
            System.exit(2);
        }
        if (args[0].equals("agent")) {
            agentMode(args[1]);
        } else {
            plainMode(args[1]);
        }
        int failed = failures.get();
        if (failed == 0) {
            System.out.println("JvmtiTest " + args[0] + ": all checks passed");
        } else {
            System.out.println("JvmtiTest " + args[0] + ": " + failed + " check(s) failed");
            System.exit(1);
        }
    }
}
