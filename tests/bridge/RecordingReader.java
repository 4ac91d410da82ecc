import hurok.belief.io.vyn.MARVOReader;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * A host that records every callback as one line of text, its arguments in
 * order separated by " | " (arrays as Arrays.toString shows them), so that a
 * test compares whole loads with expected lines. It can be told to throw from
 * the n-th call of one callback.
 */
final class RecordingReader extends MARVOReader {
    /** What a callback told to throw throws. */
    static final class Planted extends RuntimeException {
        private static final long serialVersionUID = 1L;

        Planted(String where) {
            super("planted in " + where);
        }
    }

    final List<String> calls = new ArrayList<>();
    /** Typed arguments of every loadNode call, for tests that look closer. */
    final List<Object[]> nodes = new ArrayList<>();
    private String throwIn;
    private int throwAtCall;
    private int seen;

    /** From now on, the n-th call (from 1) of the named callback throws. */
    void throwAt(String callback, int n) {
        throwIn = callback;
        throwAtCall = n;
        seen = 0;
    }

    static String show(Object o) {
        if (o == null) {
            return "null";
        }
        if (o instanceof int[]) {
            return Arrays.toString((int[]) o);
        }
        if (o instanceof double[]) {
            return Arrays.toString((double[]) o);
        }
        if (o instanceof Object[]) {
            return Arrays.deepToString((Object[]) o);
        }
        return o.toString();
    }

    private void record(String callback, Object... args) {
        StringBuilder line = new StringBuilder(callback).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) {
                line.append(" | ");
            }
            line.append(show(args[i]));
        }
        calls.add(line.append(')').toString());
        if (callback.equals(throwIn) && ++seen == throwAtCall) {
            throw new Planted(callback + "#" + throwAtCall);
        }
    }

    @Override
    protected void loadNode(String name, String id, Object[] outcomes, int[] summary,
                            String[] parents, double[] numbers, int[] strengths,
                            String[] propertyNames, String[] propertyValues) {
        nodes.add(new Object[] {name, id, outcomes, summary, parents, numbers, strengths,
                                propertyNames, propertyValues});
        record("loadNode", name, id, outcomes, summary, parents, numbers, strengths,
               propertyNames, propertyValues);
    }

    @Override
    protected void loadChildOfRootSubmodels(int[] handles, String[] names, int[] xs, int[] ys) {
        record("loadChildOfRootSubmodels", handles, names, xs, ys);
    }

    @Override
    protected void loadSubmodel(int handle, String name, int x, int y, int[] children) {
        record("loadSubmodel", handle, name, x, y, children);
    }

    @Override
    protected void debugLoadNode(String text) {
        record("debugLoadNode", text);
    }

    @Override
    protected void putNetworkParameter(Object name, Object value) {
        record("putNetworkParameter", name, value);
    }

    @Override
    protected void putNetworkParameter(Object name, int value) {
        record("putNetworkParameterInt", name, value);
    }
}
