package hurok.examples;

import hurok.belief.io.vyn.MARVOReader;
import hurok.util.JVMTI;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

/**
 * Loads a model file through netreader and prints what the library delivers:
 * the network parameters, the submodels, and for every node its kind,
 * outcomes, parents and numbers; then the CPU time of the main thread as the
 * cputimer agent reports it.
 *
 * <pre>
 *   java -agentpath:.../libcputimer.so -cp CLASSES hurok.examples.ExampleHost \
 *        .../libnetreader.so MODEL
 * </pre>
 *
 * Exits with 1 when the model cannot be loaded.
 */
public final class ExampleHost extends MARVOReader {
    private static final String[] KINDS = {"CPT", "noisy-MAX", "truth table"};
    private static final String[] ROLES = {"target", "observation", "auxiliary"};

    /** Outcomes of the nodes delivered so far, to label the tables of their children. */
    private final Map<String, Object[]> outcomesOf = new HashMap<>();
    private boolean firstParameter = true;
    private boolean firstSubmodel = true;
    private boolean firstNode = true;

    private ExampleHost() {
    }

    private static String list(Object[] items) {
        StringBuilder b = new StringBuilder();
        for (Object item : items) {
            b.append(b.length() > 0 ? ", " : "").append(item);
        }
        return b.length() > 0 ? b.toString() : "(none)";
    }

    private static void printRow(String label, double[] numbers, int from, int count) {
        StringBuilder b = new StringBuilder(String.format(Locale.ROOT, "    %-32s", label));
        for (int i = from; i < from + count; i++) {
            b.append(String.format(Locale.ROOT, " %7.4f", numbers[i]));
        }
        System.out.println(b);
    }

    @Override
    protected void putNetworkParameter(Object name, Object value) {
        if (firstParameter) {
            System.out.println("Network parameters:");
            firstParameter = false;
        }
        System.out.println("  " + name + " = \"" + value + "\"");
    }

    @Override
    protected void loadSubmodel(int handle, String name, int x, int y, int[] children) {
        if (firstSubmodel) {
            System.out.println("Submodels:");
            firstSubmodel = false;
        }
        List<String> inside = new ArrayList<>();
        for (int child : children) {
            inside.add(Integer.toString(child));
        }
        System.out.println("  " + handle + " \"" + name + "\" at (" + x + ", " + y + "), holds "
                           + list(inside.toArray()));
    }

    @Override
    protected void loadNode(String name, String id, Object[] outcomes, int[] summary,
                            String[] parents, double[] numbers, int[] strengths,
                            String[] propertyNames, String[] propertyValues) {
        if (firstNode) {
            System.out.println("Nodes:");
            firstNode = false;
        }
        outcomesOf.put(id, outcomes);
        int kind = summary[SUMMARY_KIND];
        int role = summary[SUMMARY_ROLE];
        System.out.println("  " + id + " \"" + name + "\": " + KINDS[kind] + ", submodel "
                           + summary[SUMMARY_SUBMODEL] + ", diagnosis role "
                           + (role >= 0 && role < ROLES.length ? ROLES[role] : Integer.toString(role)));
        System.out.println("    outcomes: " + list(outcomes));
        System.out.println("    parents:  " + list(parents));
        List<String> faults = new ArrayList<>();
        for (int i = 0; i < summary[SUMMARY_FAULT_COUNT]; i++) {
            faults.add(outcomes[summary[SUMMARY_FAULTS + i]].toString());
        }
        if (!faults.isEmpty()) {
            System.out.println("    faults:   " + list(faults.toArray()));
        }
        for (int i = 0; i < propertyNames.length; i++) {
            System.out.println("    property " + propertyNames[i] + " = \"" + propertyValues[i] + "\"");
        }
        int n = outcomes.length;
        if (kind == VYN_READER_NOISY_MAX) {
            printWeights(parents, numbers, strengths, n);
        } else {
            printTable(id, parents, numbers, n);
        }
    }

    /** One line per configuration of the parents, the last parent changing fastest. */
    private void printTable(String id, String[] parents, double[] numbers, int n) {
        int columns = numbers.length / n;
        for (int c = 0; c < columns; c++) {
            StringBuilder label = new StringBuilder();
            int rest = c;
            for (int p = parents.length - 1; p >= 0; p--) {
                Object[] states = outcomesOf.get(parents[p]);
                int size = states != null ? states.length : 1;
                String state = states != null ? states[rest % size].toString() : "?";
                label.insert(0, (p > 0 ? ", " : "") + parents[p] + "=" + state);
                rest /= size;
            }
            printRow("P(" + id + (parents.length > 0 ? " | " + label : "") + ")", numbers, c * n, n);
        }
    }

    /** One line per parent outcome in strength order, then the leak. */
    private void printWeights(String[] parents, double[] numbers, int[] strengths, int n) {
        int r = 0;
        for (String parent : parents) {
            Object[] states = outcomesOf.get(parent);
            int size = states != null ? states.length : 0;
            for (int k = 0; k < size && (r + 1) * n <= numbers.length; k++, r++) {
                String state = states[strengths[r]].toString();
                printRow("weight " + parent + "=" + state, numbers, r * n, n);
            }
        }
        if ((r + 1) * n <= numbers.length) {
            printRow("leak", numbers, r * n, n);
        }
    }

    private static void printCpuTime() {
        try {
            if (JVMTI.isProfilerRunning_native()) {
                long nanos = JVMTI.getCurrentThreadCpuTime_native();
                System.out.println(String.format(Locale.ROOT, "CPU time of this thread: %.3f ms (cputimer agent)",
                                                 nanos / 1e6));
            } else {
                System.out.println("CPU time: the cputimer agent is not running");
            }
        } catch (UnsatisfiedLinkError e) {
            System.out.println("CPU time: the cputimer agent is not loaded (start java with -agentpath)");
        }
    }

    public static void main(String[] args) {
        if (args.length != 2) {
            System.out.println("usage: ExampleHost <path of libnetreader.so> <model file>");
            System.exit(2);
        }
        System.load(args[0]);
        System.out.println("Model: " + args[1]);
        ExampleHost host = new ExampleHost();
        int result;
        try {
            result = host.loadVYN(args[1], FORMAT_BY_EXTENSION);
        } catch (Exception e) {
            System.out.println("The model could not be loaded: " + e.getMessage());
            result = -1;
        }
        if (result != MAIN_SUBMODEL) {
            System.out.println("Loading failed (" + result + ").");
            printCpuTime();
            System.exit(1);
        }
        printCpuTime();
    }
}
