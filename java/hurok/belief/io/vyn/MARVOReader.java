package hurok.belief.io.vyn;

/**
 * Reads and updates model files of belief networks through the native library
 * netreader.
 *
 * <p>The natives are bound by name once the host has loaded the library
 * ({@code System.load(".../libnetreader.so")} or
 * {@code System.loadLibrary("netreader")}); this class loads nothing itself.
 *
 * <p>{@link #loadVYN} reads a model file and hands it to this object through
 * callbacks, in this order:
 * <ol>
 * <li>{@link #putNetworkParameter(Object, Object)} once per user property of
 * the network (name, value; both strings), in list order;</li>
 * <li>{@link #loadSubmodel} once per submodel, depth first from the main
 * submodel ({@link #MAIN_SUBMODEL}), every submodel before the submodels
 * inside it;</li>
 * <li>{@link #loadNode} once per node, in ascending handle order.</li>
 * </ol>
 * Subclasses override the callbacks they need; the ones here ignore the data.
 * The library looks the callbacks up by name and signature on the receiver's
 * class at every call, so all six must stay declared with these signatures.
 * An exception thrown by a callback ends the load at once and reaches the
 * caller of {@link #loadVYN}.
 *
 * <p><b>Calls must not overlap.</b> The library keeps its call state and its
 * current network in process-wide globals, shared by every instance of this
 * class: at most one call of a native method of this class may run at a time
 * in the whole process, whatever the instance and the thread, and a callback
 * must not call a native method of this class. A host that calls from several
 * threads serialises the calls itself, for example on one lock shared by all
 * instances.
 */
public class MARVOReader {
    /** The handle of the main submodel, and the result of a successful load. */
    public static final int MAIN_SUBMODEL = 16384;

    /** File format ids of {@link #loadVYN} and {@link #updateVYN}. */
    public static final int FORMAT_BY_EXTENSION = 0;
    public static final int FORMAT_ERGO = 1;
    public static final int FORMAT_NETICA = 2;
    public static final int FORMAT_MICROSOFT = 3;
    public static final int FORMAT_VYN = 4;
    public static final int FORMAT_HUGIN = 5;
    public static final int FORMAT_XML = 6;
    /** Read only: an update refuses to write it. */
    public static final int FORMAT_KI = 7;
    public static final int FORMAT_XVYN = 8;

    /** Node kinds, element {@link #SUMMARY_KIND} of a node summary. */
    public static final int VYN_READER_CPT = 0;
    public static final int VYN_READER_NOISY_MAX = 1;
    public static final int VYN_READER_TRUTHTABLE = 2;

    /** Diagnosis roles, element {@link #SUMMARY_ROLE} of a node summary and of a diagnosis row. */
    public static final int DIAGNOSIS_TARGET = 0;
    public static final int DIAGNOSIS_OBSERVATION = 1;
    public static final int DIAGNOSIS_AUXILIARY = 2;

    /**
     * Layout of the summary array of {@link #loadNode}: centre x, centre y,
     * width and height of the node's screen rectangle, its kind, its diagnosis
     * role, its mandatory and ranked flags (0 or 1), its default outcome (-1
     * when none is set), the handle of its submodel, the number F of its fault
     * outcomes, then the indices of those F outcomes in ascending order.
     */
    public static final int SUMMARY_CENTER_X = 0;
    public static final int SUMMARY_CENTER_Y = 1;
    public static final int SUMMARY_WIDTH = 2;
    public static final int SUMMARY_HEIGHT = 3;
    public static final int SUMMARY_KIND = 4;
    public static final int SUMMARY_ROLE = 5;
    public static final int SUMMARY_MANDATORY = 6;
    public static final int SUMMARY_RANKED = 7;
    public static final int SUMMARY_DEFAULT_OUTCOME = 8;
    public static final int SUMMARY_SUBMODEL = 9;
    public static final int SUMMARY_FAULT_COUNT = 10;
    public static final int SUMMARY_FAULTS = 11;

    /**
     * Reads a model file and delivers it through the callbacks.
     *
     * @param file the file to read
     * @param format a format id; 0 or a negative id chooses the format by the
     *        file name's extension
     * @return {@link #MAIN_SUBMODEL} on success; -1 when the file cannot be
     *         read (no exception is thrown then)
     * @throws Exception "VYN_SYNTAX_ERROR; " followed by the reader's message
     *         for a syntax error; "C++ error: Network contains unsupported VYN
     *         node type: TYPE." at a node of another kind than CPT, noisy-MAX
     *         or truth table (the nodes before it have been delivered); "C++
     *         failed to find expected interface to class MARVOReader." when a
     *         callback is missing; or the exception a callback threw
     */
    public native int loadVYN(String file, int format);

    /**
     * Reads a model file, changes it and writes it, possibly in another format.
     * Element i of each per-node array belongs to the node whose identifier is
     * {@code nodeIds[i]}; a null identifier is skipped, and each per-node array
     * may be null (no changes of its kind) or else must have the length of
     * {@code nodeIds}. A null or empty row changes nothing; a property pair
     * with a null name or value is skipped, and rows of names and values of
     * different lengths leave that node's properties as they are. When the
     * file's network has the property "user_properties", its properties are
     * replaced by the given network properties; otherwise those are added.
     * Nothing is written when any change is refused.
     *
     * @param probabilities per node a {@code double[]}: the node's new table
     * @param nodePropNames per node a {@code String[]}: property names to set
     * @param nodePropValues per node a {@code String[]}: their values
     * @param diagnosisTypes per node an {@code int[]} whose element 0 is the
     *        new diagnosis role (any other value than 0, 1, 2 means auxiliary)
     * @return true when the file was written; false when the input cannot be
     *         read (no exception) or after an exception
     * @throws Exception when the arrays do not fit together, an identifier
     *         names no node, a node refuses its row, the input has a syntax
     *         error or the file cannot be written
     */
    public native boolean updateVYN(String inFile, int inFormat, String outFile, int outFormat,
                                    String[] nodeIds, Object[] probabilities,
                                    String[] netPropNames, String[] netPropValues,
                                    Object[] nodePropNames, Object[] nodePropValues,
                                    Object[] diagnosisTypes);

    /** 1 when the library supports the feature (a format id); every feature is supported. */
    public native int librarySupports(int feature);

    /**
     * Prints "theNet->GetNumberOfNodes() == " and the node count of the
     * library's current network (the one read last; 0 before any) to the
     * process's standard output.
     */
    public native int testJNI();

    /**
     * One node.
     *
     * @param outcomes the outcome identifiers (a String[])
     * @param summary see {@link #SUMMARY_CENTER_X} and the constants after it
     * @param parents the identifiers of the node's parents, in order
     * @param numbers for a CPT or truth table its table, the node's outcomes
     *        varying fastest and the first parent slowest; for a noisy-MAX node
     *        its weights row by row (per parent one row per outcome in the
     *        parent's strength order, then the leak row; one column per outcome
     *        of the node)
     * @param strengths for a noisy-MAX node the strength orders of its parents,
     *        one after the other (each a permutation of the parent's outcomes,
     *        its distinguished outcome last); null for the other kinds
     * @param propertyNames the node's user properties: names
     * @param propertyValues and values
     */
    protected void loadNode(String name, String id, Object[] outcomes, int[] summary,
                            String[] parents, double[] numbers, int[] strengths,
                            String[] propertyNames, String[] propertyValues) {
    }

    /** Declared for the library's look-up; the library never calls it. */
    protected void loadChildOfRootSubmodels(int[] handles, String[] names, int[] xs, int[] ys) {
    }

    /**
     * One submodel: its handle, name, the centre of its screen rectangle and
     * the handles of the submodels directly inside it.
     */
    protected void loadSubmodel(int handle, String name, int x, int y, int[] children) {
    }

    /** Declared for the library's look-up; the library never calls it. */
    protected void debugLoadNode(String text) {
    }

    /** One user property of the network: two strings. */
    protected void putNetworkParameter(Object name, Object value) {
    }

    /** Declared for the library's look-up; the library never calls it. */
    protected void putNetworkParameter(Object name, int value) {
    }
}
