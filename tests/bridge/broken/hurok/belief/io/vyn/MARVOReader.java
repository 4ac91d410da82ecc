package hurok.belief.io.vyn;

/**
 * A MARVOReader that lacks its loadNode callback, the first method the library
 * looks up: every later look-up would run with the NoSuchMethodError pending
 * if the library did not stop at the first failure.
 */
public class MARVOReader {
    public native int loadVYN(String file, int format);

    public native boolean updateVYN(String inFile, int inFormat, String outFile, int outFormat,
                                    String[] nodeIds, Object[] probabilities,
                                    String[] netPropNames, String[] netPropValues,
                                    Object[] nodePropNames, Object[] nodePropValues,
                                    Object[] diagnosisTypes);

    public native int librarySupports(int feature);

    public native int testJNI();

    protected void loadChildOfRootSubmodels(int[] handles, String[] names, int[] xs, int[] ys) {
    }

    protected void loadSubmodel(int handle, String name, int x, int y, int[] children) {
    }

    protected void debugLoadNode(String text) {
    }

    protected void putNetworkParameter(Object name, Object value) {
    }

    protected void putNetworkParameter(Object name, int value) {
    }
}
