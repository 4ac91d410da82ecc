import hurok.belief.io.vyn.MARVOReader;

import java.io.File;

/**
 * Runs against a MARVOReader without its loadNode callback (compiled from
 * broken/): the load and the update must end with the bridge's set-up
 * exception and nothing else pending, and write nothing.
 *
 * <pre>
 *   java -Xcheck:jni -cp BROKEN_CLASSES BrokenSetupTest LIB DATA OUT
 * </pre>
 */
public final class BrokenSetupTest {
    private static final String MESSAGE = "C++ failed to find expected interface to class MARVOReader.";
    private static int failures;

    private BrokenSetupTest() {
    }

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.out.println("FAIL: " + what);
        }
    }

    private static void expectSetupFailure(Exception e, String what) {
        check(e != null && e.getClass() == Exception.class && MESSAGE.equals(e.getMessage()),
              what + ": threw " + e);
    }

    public static void main(String[] args) {
        if (args.length != 3) {
            System.out.println("usage: BrokenSetupTest LIB DATA OUT");
            System.exit(2);
        }
        System.load(args[0]);
        String model = new File(args[1], "full.vyn").getAbsolutePath();
        File out = new File(args[2], "never.vyn");
        check(out.getParentFile().isDirectory() || out.getParentFile().mkdirs(), "cannot make " + args[2]);
        check(!out.exists() || out.delete(), "cannot delete " + out);
        MARVOReader reader = new MARVOReader();

        for (int round = 0; round < 2; round++) {
            Exception e = null;
            try {
                reader.loadVYN(model, 0);
            } catch (Exception thrown) {
                e = thrown;
            }
            expectSetupFailure(e, "load");

            e = null;
            try {
                reader.updateVYN(model, 0, out.getPath(), 0, new String[0], new Object[0], null, null,
                                 null, null, null);
            } catch (Exception thrown) {
                e = thrown;
            }
            expectSetupFailure(e, "update");
            check(!out.exists(), "update wrote " + out);
        }
        // The queries need no callbacks.
        check(reader.librarySupports(8) == 1, "librarySupports(8) != 1");
        check(reader.testJNI() == 0, "testJNI() != 0");

        if (failures == 0) {
            System.out.println("BrokenSetupTest: all checks passed");
        } else {
            System.out.println("BrokenSetupTest: " + failures + " check(s) failed");
            System.exit(1);
        }
    }
}
