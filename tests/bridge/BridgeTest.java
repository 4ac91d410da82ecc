import hurok.belief.io.vyn.MARVOReader;

import java.io.File;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/**
 * Checks hurok.belief.io.vyn.MARVOReader against libnetreader in a real
 * virtual machine (run under -Xcheck:jni).
 *
 * <pre>
 *   java -Xcheck:jni -cp CLASSES BridgeTest MODE LIB DATA OUT
 * </pre>
 *
 * MODE is load, update, queries or large; LIB the path of libnetreader.so,
 * DATA the folder of the model files, OUT a folder this run may empty and
 * write. Some checks run a second virtual machine (the child modes) to see
 * what the library writes to standard output and standard error. Prints one
 * closing line and exits 1 when a check failed.
 */
public final class BridgeTest {
    private static final int MAIN = 16384;
    private static int failures;
    private static String library;
    private static String dataDir;
    private static Path outDir;

    private BridgeTest() {
    }

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.out.println("FAIL: " + what);
        }
    }

    private static void expectLines(List<String> expected, List<String> actual, String what) {
        int n = Math.max(expected.size(), actual.size());
        for (int i = 0; i < n; i++) {
            String e = i < expected.size() ? expected.get(i) : "(nothing)";
            String a = i < actual.size() ? actual.get(i) : "(nothing)";
            if (!e.equals(a)) {
                check(false, what + ": call " + i + "\n  expected " + e + "\n  actual   " + a);
                return;
            }
        }
    }

    private static String data(String name) {
        return Paths.get(dataDir, name).toAbsolutePath().toString();
    }

    private static String out(String name) {
        return outDir.resolve(name).toString();
    }

    /** The exception the call threw, or null when it returned. */
    private interface Call {
        void run() throws Exception;
    }

    private static Exception thrownBy(Call call) {
        try {
            call.run();
            return null;
        } catch (Exception e) {
            return e;
        }
    }

    private static void expectException(Exception e, String message, String what) {
        if (e == null) {
            check(false, what + ": no exception, expected \"" + message + "\"");
            return;
        }
        check(e.getClass() == Exception.class, what + ": exception of class " + e.getClass().getName());
        check(message.equals(e.getMessage()), what + ": message \"" + e.getMessage()
              + "\", expected \"" + message + "\"");
    }

    private static RecordingReader load(String file) {
        RecordingReader r = new RecordingReader();
        int result = r.loadVYN(file, MARVOReader.FORMAT_BY_EXTENSION);
        check(result == MAIN, "load of " + file + " answered " + result);
        return r;
    }

    // The model of full.vyn as the callbacks deliver it.

    private static final String[] FULL_PARAMETERS = {
        "putNetworkParameter(author | Ana)",
        "putNetworkParameter(version | 2)",
    };
    private static final String[] FULL_SUBMODELS = {
        "loadSubmodel(16384 | Garage model | 400 | 300 | [16385, 16386])",
        "loadSubmodel(16385 | Engine room | 100 | 50 | [16387])",
        "loadSubmodel(16387 | Fuel system | 30 | 20 | [])",
        "loadSubmodel(16386 | Electrics | 250 | 50 | [])",
    };
    private static final String BATTERY =
        "loadNode(Battery | Battery | [ok, flat] | [10, 20, 70, 30, 0, 0, 0, 1, 1, 16386, 1, 1]"
        + " | [] | [0.9, 0.1] | null | [cost, note] | [40, spare in the boot])";
    private static final String TANK =
        "loadNode(Fuel tank | Tank | [full, low, empty] | [15, 25, 72, 32, 0, 1, 1, 0, -1, 16387, 2, 1, 2]"
        + " | [] | [0.6, 0.3, 0.1] | null | [] | [])";
    private static final String STALL =
        "loadNode(Engine stalls | Stall | [stalls, runs] | [200, 150, 76, 36, 1, 2, 0, 0, -1, 16384, 0]"
        + " | [Battery, Tank] | [0.9, 0.1, 0.0, 1.0, 0.3, 0.7, 0.95, 0.05, 0.0, 1.0, 0.01, 0.99]"
        + " | [1, 0, 1, 2, 0] | [] | [])";
    private static final String LIGHT =
        "loadNode(Dashboard light | Light | [on, off] | [300, 150, 76, 36, 2, 2, 0, 0, -1, 16384, 0]"
        + " | [Battery] | [1.0, 0.0, 0.0, 1.0] | null | [] | [])";
    private static final String CRANK =
        "loadNode(Crank | Crank | [turns, silent] | [0, 0, 76, 36, 0, 2, 0, 0, -1, 16384, 0]"
        + " | [Battery] | [0.95, 0.05, 0.2, 0.8] | null | [sound] | [click])";

    private static List<String> lines(String[] parameters, String[] submodels, String... nodes) {
        List<String> all = new ArrayList<>(Arrays.asList(parameters));
        all.addAll(Arrays.asList(submodels));
        all.addAll(Arrays.asList(nodes));
        return all;
    }

    private static List<String> fullLines() {
        return lines(FULL_PARAMETERS, FULL_SUBMODELS, BATTERY, TANK, STALL, LIGHT, CRANK);
    }

    // The same model in the network XML format (full.xvyn): the format keeps
    // no position of the main submodel, and the submodels take their handles
    // in the order its layout section lists them, depth first.
    private static final String[] XML_SUBMODELS = {
        "loadSubmodel(16384 | Garage model | 0 | 0 | [16385, 16387])",
        "loadSubmodel(16385 | Engine room | 100 | 50 | [16386])",
        "loadSubmodel(16386 | Fuel system | 30 | 20 | [])",
        "loadSubmodel(16387 | Electrics | 250 | 50 | [])",
    };
    private static final String XML_BATTERY = BATTERY.replace(", 16386, ", ", 16387, ");
    private static final String XML_TANK = TANK.replace(", 16387, ", ", 16386, ");

    private static List<String> fullXmlLines() {
        return lines(FULL_PARAMETERS, XML_SUBMODELS, XML_BATTERY, XML_TANK, STALL, LIGHT, CRANK);
    }

    // Load

    // Locale (run under a locale whose decimal separator is a comma)

    private static void expectNumbers(RecordingReader r, int node, double[] expected, String what) {
        double[] numbers = (double[]) r.nodes.get(node)[5];
        check(Arrays.equals(numbers, expected), what + ": numbers " + Arrays.toString(numbers)
              + ", expected " + Arrays.toString(expected));
    }

    private static void localeMode() throws IOException {
        RecordingReader r = load(data("decimals.vyn"));
        check(r.nodes.size() == 2, "decimals.vyn delivered " + r.calls);
        expectNumbers(r, 0, new double[] {0.12345679, 0.87654321}, "Cause read");
        expectNumbers(r, 1, new double[] {0.33333333, 0.66666667, 0.0015, 0.9985}, "Effect read");

        String written = out("decimals.vyn");
        boolean ok = update(data("decimals.vyn"), written, MARVOReader.FORMAT_VYN,
                            new String[] {"Cause", "Effect"},
                            new Object[] {new double[] {0.123456789012, 0.876543210988},
                                          new double[] {0.25, 0.75, 1.0 / 3, 2.0 / 3}},
                            new String[0], new String[0], new Object[] {null, null},
                            new Object[] {null, null}, new Object[] {null, null});
        check(ok, "update of decimals.vyn answered false");
        String text = new String(Files.readAllBytes(Paths.get(written)), StandardCharsets.ISO_8859_1);
        check(text.contains("PROBABILITIES = (0.12345679, 0.87654321);")
              && text.contains("PROBABILITIES = (0.25000000, 0.75000000, 0.33333333, 0.66666667);"),
              "written with decimal points:\n" + text);
        RecordingReader back = load(written);
        check(back.nodes.size() == 2, "the written file delivered " + back.calls);
        expectNumbers(back, 0, new double[] {0.12345679, 0.87654321}, "Cause read back");
        expectNumbers(back, 1, new double[] {0.25, 0.75, 0.33333333, 0.66666667}, "Effect read back");
    }

    private static String writeLongName() {
        return writeLongWord("long_name.vyn", "net ", "\n{\n};\n");
    }

    // A node name too long for the analyser, on line 3.
    private static String writeLongNodeName() {
        return writeLongWord("long_node_name.vyn", "net garage\n{\n node ", " { TYPE = CPT; };\n};\n");
    }

    // before, a word of 100000 letters, after, as a file in the output folder.
    private static String writeLongWord(String name, String before, String after) {
        StringBuilder text = new StringBuilder(before);
        for (int i = 0; i < 100000; i++) text.append('n');
        text.append(after);
        String path = out(name);
        try {
            Files.write(Paths.get(path), text.toString().getBytes(StandardCharsets.US_ASCII));
        } catch (IOException x) {
            throw new UncheckedIOException(x);
        }
        return path;
    }

    private static void loadMode() {
        // Order and contents of every callback; the format chosen by id, by
        // extension (0) and by a negative id.
        for (int format : new int[] {MARVOReader.FORMAT_VYN, 0, -3}) {
            RecordingReader r = new RecordingReader();
            int result = r.loadVYN(data("full.vyn"), format);
            check(result == MAIN, "full.vyn with format " + format + " answered " + result);
            expectLines(fullLines(), r.calls, "full.vyn with format " + format);
        }

        // The network XML format, by extension and by id.
        for (int format : new int[] {0, MARVOReader.FORMAT_XVYN}) {
            RecordingReader r = new RecordingReader();
            int result = r.loadVYN(data("full.xvyn"), format);
            check(result == MAIN, "full.xvyn with format " + format + " answered " + result);
            expectLines(fullXmlLines(), r.calls, "full.xvyn with format " + format);
        }

        // A network without nodes: its parameters and main submodel only.
        RecordingReader empty = load(data("empty.vyn"));
        check(empty.calls.size() == 2 && empty.calls.get(0).equals("putNetworkParameter(purpose | no nodes)")
              && empty.calls.get(1).startsWith("loadSubmodel(16384 | ") && empty.calls.get(1).endsWith(" | [])"),
              "empty.vyn delivered " + empty.calls);

        // Texts in Latin-1 and UTF-8 arrive as the characters they stand for.
        RecordingReader texts = load(data("texts.vyn"));
        expectLines(Arrays.asList(
                        "putNetworkParameter(latin | caf\u00e9)",
                        "putNetworkParameter(utf | R\u00e9 \ud834\udd1e)",
                        "loadSubmodel(16384 | Sub0 | 0 | 0 | [16385])",
                        "loadSubmodel(16385 | Zone \ud834\udd1e | 0 | 0 | [])",
                        "loadNode(Ni\u00f1o | Plain | [a, b] | [0, 0, 76, 36, 0, 2, 0, 0, -1, 16385, 0] | [] | [0.5, 0.5] | null | [] | [])"),
                    texts.calls, "texts.vyn");

        // A decision node after two CPTs: both CPTs arrive, then the load stops.
        RecordingReader decision = new RecordingReader();
        Exception e = thrownBy(() -> decision.loadVYN(data("decision.vyn"), 0));
        expectException(e, "C++ error: Network contains unsupported VYN node type: LIST.", "decision.vyn");
        check(decision.nodes.size() == 2 && "Weather".equals(decision.nodes.get(0)[1])
              && "Forecast".equals(decision.nodes.get(1)[1]), "decision.vyn delivered " + decision.calls);

        // A malformed net header: the reader's message with its line prefix.
        RecordingReader bad = new RecordingReader();
        e = thrownBy(() -> bad.loadVYN(data("bad_header.vyn"), 0));
        check(e != null && e.getClass() == Exception.class && e.getMessage() != null
              && e.getMessage().startsWith("VYN_SYNTAX_ERROR; (line 1) : ERROR: "),
              "bad_header.vyn threw " + e);
        check(bad.calls.isEmpty(), "bad_header.vyn delivered " + bad.calls);

        // Another bad file right after: its own message, the one where its
        // reader gave up (an earlier message of the same read, about its
        // state count, did not end it).
        RecordingReader word = new RecordingReader();
        e = thrownBy(() -> word.loadVYN(data("table_size_word.erg"), 0));
        expectException(e, "VYN_SYNTAX_ERROR; (line 5) : ERROR: 'x' : Integer expected", "table_size_word.erg");
        check(word.calls.isEmpty(), "table_size_word.erg delivered " + word.calls);

        // A network name too long to read: the exception names that cause.
        RecordingReader longName = new RecordingReader();
        e = thrownBy(() -> longName.loadVYN(writeLongName(), 0));
        expectException(e, "VYN_SYNTAX_ERROR; ERROR: Line 1 : TOKEN TOO LONG", "long network name");
        check(longName.calls.isEmpty(), "long network name delivered " + longName.calls);

        // Errors the lexical analyser finds end the read with their own
        // codes (-126, -128) and throw as syntax errors, with the analyser's
        // message.
        Object[][] lexical = {
            {writeLongNodeName(), "VYN_SYNTAX_ERROR; ERROR: Line 3 : TOKEN TOO LONG", "long node name"},
            {data("unterminated_string.vyn"), "VYN_SYNTAX_ERROR; ERROR: UNEXPECTED END OF FILE. UNTERMINATED STRING",
             "unterminated string"},
            // Blocks left open: the last message, after one per open block.
            {data("cut_short.vyn"), "VYN_SYNTAX_ERROR; (line 5) : UNEXPECTED END OF FILE", "file cut short"},
        };
        for (Object[] c : lexical) {
            RecordingReader reader = new RecordingReader();
            e = thrownBy(() -> reader.loadVYN((String) c[0], 0));
            expectException(e, (String) c[1], (String) c[2]);
            check(reader.calls.isEmpty(), c[2] + " delivered " + reader.calls);
        }

        // A missing file: -1 without an exception.
        RecordingReader missing = new RecordingReader();
        int[] result = new int[1];
        e = thrownBy(() -> result[0] = missing.loadVYN(out("no such file.vyn"), 0));
        check(e == null && result[0] == -1 && missing.calls.isEmpty(),
              "missing file: result " + result[0] + ", exception " + e);

        // A callback that throws ends the load at once with its own exception;
        // the same reader loads again afterwards.
        List<String> full = fullLines();
        Object[][] cases = {
            {"putNetworkParameter", 1, 0}, {"putNetworkParameter", 2, 1},
            {"loadSubmodel", 1, 2}, {"loadSubmodel", 3, 4}, {"loadNode", 1, 6}, {"loadNode", 3, 8},
            {"loadNode", 5, 10},
        };
        RecordingReader thrower = new RecordingReader();
        for (Object[] c : cases) {
            String where = c[0] + "#" + c[1];
            thrower.calls.clear();
            thrower.throwAt((String) c[0], (Integer) c[1]);
            e = thrownBy(() -> thrower.loadVYN(data("full.vyn"), 0));
            check(e instanceof RecordingReader.Planted && ("planted in " + where).equals(e.getMessage()),
                  where + ": threw " + e);
            expectLines(full.subList(0, (Integer) c[2] + 1), thrower.calls, where);
            thrower.throwAt(null, 0);
            thrower.calls.clear();
            check(thrower.loadVYN(data("full.vyn"), 0) == MAIN, where + ": the next load failed");
            expectLines(full, thrower.calls, where + ", next load");
        }
    }

    // Update

    private static boolean update(String in, String outFile, int outFormat, String[] ids,
                                  Object[] probabilities, String[] netNames, String[] netValues,
                                  Object[] propNames, Object[] propValues, Object[] roles) {
        return new RecordingReader().updateVYN(in, 0, outFile, outFormat, ids, probabilities, netNames,
                                               netValues, propNames, propValues, roles);
    }

    private static void expectNoFile(String path, String what) {
        check(!new File(path).exists(), what + ": " + path + " was written");
    }

    private static void updateMode() {
        String full = data("full.vyn");

        // Probabilities, properties and roles replaced; the network property
        // added to those of a file without "user_properties".
        String changed = out("changed.vyn");
        boolean ok = update(full, changed, MARVOReader.FORMAT_VYN,
                            new String[] {"Battery", "Tank", "Stall"},
                            new Object[] {new double[] {0.7, 0.3}, new double[] {0.5, 0.25, 0.25}, null},
                            new String[] {"release"}, new String[] {"3"},
                            new Object[] {new String[] {"cost", "owner"}, null, new String[] {"x"}},
                            new Object[] {new String[] {"45", "Bo"}, null, new String[] {"1"}},
                            new Object[] {new int[] {1}, null, new int[] {0}});
        check(ok, "update of full.vyn answered false");
        expectLines(lines(new String[] {FULL_PARAMETERS[0], FULL_PARAMETERS[1], "putNetworkParameter(release | 3)"},
                          FULL_SUBMODELS,
                          BATTERY.replace("[0.9, 0.1]", "[0.7, 0.3]")
                                 .replace("[10, 20, 70, 30, 0, 0,", "[10, 20, 70, 30, 0, 1,")
                                 .replace("[cost, note] | [40, spare in the boot]",
                                          "[note, cost, owner] | [spare in the boot, 45, Bo]"),
                          TANK.replace("[0.6, 0.3, 0.1]", "[0.5, 0.25, 0.25]"),
                          STALL.replace("[200, 150, 76, 36, 1, 2,", "[200, 150, 76, 36, 1, 0,")
                               .replace("| [] | [])", "| [x] | [1])"),
                          LIGHT, CRANK),
                    load(changed).calls, "full.vyn updated and read back");

        // Into the network XML format and back to the native one: each file
        // reads into the network written; an update may write over its input.
        String xml = out("changed.xvyn");
        check(update(full, xml, MARVOReader.FORMAT_XVYN, new String[] {"Battery"},
                     new Object[] {new double[] {0.7, 0.3}}, null, null, null, null, null),
              "update of full.vyn into XML answered false");
        List<String> xmlLines = lines(FULL_PARAMETERS, XML_SUBMODELS, XML_BATTERY.replace("[0.9, 0.1]", "[0.7, 0.3]"),
                                      XML_TANK, STALL, LIGHT, CRANK);
        expectLines(xmlLines, load(xml).calls, "full.vyn updated into XML and read back");
        String native_ = out("from-xml.vyn");
        check(update(xml, native_, MARVOReader.FORMAT_VYN, new String[0], new Object[0], null, null, null, null,
                     null),
              "update of the XML file into the native format answered false");
        // The native writer lists submodels breadth first, as full.vyn does.
        String[] nativeSubmodels = FULL_SUBMODELS.clone();
        nativeSubmodels[0] = "loadSubmodel(16384 | Garage model | 0 | 0 | [16385, 16386])";
        expectLines(lines(FULL_PARAMETERS, nativeSubmodels, BATTERY.replace("[0.9, 0.1]", "[0.7, 0.3]"), TANK, STALL,
                          LIGHT, CRANK),
                    load(native_).calls, "the XML file written as native and read back");
        check(update(xml, xml, 0, new String[] {"Tank"}, new Object[] {new double[] {0.5, 0.25, 0.25}}, null, null,
                     null, null, null),
              "update of the XML file over itself answered false");
        xmlLines.set(xmlLines.indexOf(XML_TANK), XML_TANK.replace("[0.6, 0.3, 0.1]", "[0.5, 0.25, 0.25]"));
        expectLines(xmlLines, load(xml).calls, "the XML file updated over itself and read back");

        // Nothing to change: the file is written and reads back as it was.
        String same = out("same.vyn");
        check(update(full, same, 0, new String[0], new Object[0], null, null, null, null, null),
              "empty update answered false");
        expectLines(fullLines(), load(same).calls, "empty update read back");

        // "user_properties" present: the network keeps exactly the pairs from
        // Java; without pairs it keeps none.
        String listed = out("listed.vyn");
        check(update(data("user_properties.vyn"), listed, 0, new String[0], new Object[0],
                     new String[] {"gamma"}, new String[] {"4"}, null, null, null),
              "update of user_properties.vyn answered false");
        List<String> calls = load(listed).calls;
        check(calls.get(0).equals("putNetworkParameter(gamma | 4)") && calls.get(1).startsWith("loadSubmodel("),
              "user_properties.vyn updated delivered " + calls);
        String cleared = out("cleared.vyn");
        check(update(data("user_properties.vyn"), cleared, 0, null, null, null, null, null, null, null),
              "update of user_properties.vyn without pairs answered false");
        calls = load(cleared).calls;
        check(calls.get(0).startsWith("loadSubmodel("), "user_properties.vyn cleared delivered " + calls);

        // Missing rows, empty rows and null strings change nothing.
        String rows = out("rows.vyn");
        check(update(full, rows, 0, new String[] {"Battery", null, "Tank"},
                     new Object[] {null, new double[] {0.2, 0.8}, new double[] {0.2, 0.3, 0.5}},
                     new String[] {"r", null}, new String[] {"1", "2"},
                     new Object[] {new String[] {"a", null, "b"}, new String[] {"lost"}, null},
                     new Object[] {new String[] {"1", "2", null}, new String[] {"x"}, null},
                     new Object[] {new int[0], null, new int[] {0}}),
              "update with missing rows answered false");
        expectLines(lines(new String[] {FULL_PARAMETERS[0], FULL_PARAMETERS[1], "putNetworkParameter(r | 1)"},
                          FULL_SUBMODELS,
                          BATTERY.replace("[cost, note] | [40, spare in the boot]",
                                          "[cost, note, a] | [40, spare in the boot, 1]"),
                          TANK.replace("[0.6, 0.3, 0.1]", "[0.2, 0.3, 0.5]")
                              .replace("[15, 25, 72, 32, 0, 1,", "[15, 25, 72, 32, 0, 0,"),
                          STALL, LIGHT, CRANK),
                    load(rows).calls, "update with missing rows read back");
        // Rows of names and values of different lengths leave the properties alone.
        String uneven = out("uneven.vyn");
        check(update(full, uneven, 0, new String[] {"Battery"}, null, null, null,
                     new Object[] {new String[] {"a", "b"}}, new Object[] {new String[] {"1"}}, null),
              "update with uneven property rows answered false");
        expectLines(fullLines(), load(uneven).calls, "update with uneven property rows read back");

        // Refused updates write nothing.
        String[] two = {"Battery", "Tank"};
        Object[][] refused = {
            // ids, probabilities, prop names, prop values, roles, expected message
            {new String[] {"Battery", "Nope"}, new Object[] {new double[] {0.5, 0.5}, null}, null, null, null,
             "C++ error: Attempt to update node 'Nope' that does not exist in network '" + full + "'"},
            {two, new Object[] {null}, null, null, null,
             "C++ array of node IDs and array of probabilities are of unequal length."},
            {two, null, new Object[1], new Object[2], null,
             "C++ array of node IDs and array of node property names are of unequal length."},
            {two, null, new Object[2], new Object[3], null,
             "C++ array of node IDs and array of node property values are of unequal length."},
            {two, null, null, null, new Object[] {null, null, new int[] {1}},
             "C++ array of node IDs and array of diagnosis types are of unequal length."},
            {null, new Object[] {new double[] {1}}, null, null, null,
             "C++ array of node IDs and array of probabilities are of unequal length."},
            {two, new Object[] {null, new double[] {0.5, 0.5}}, null, null, null,
             "C++ error: Failed to update node 'Tank'."},
            {two, null, new Object[] {new String[] {"bad name"}, null},
             new Object[] {new String[] {"v"}, null}, null, "C++ error: Failed to update node 'Battery'."},
            {two, new Object[] {new int[] {1, 2}, null}, null, null, null,
             "C++ error: Failed to update node 'Battery'."},
            {two, null, null, null, new Object[] {null, new double[] {1}},
             "C++ error: Failed to update node 'Tank'."},
        };
        for (int i = 0; i < refused.length; i++) {
            Object[] c = refused[i];
            String target = out("refused" + i + ".vyn");
            Exception e = thrownBy(() -> update(full, target, 0, (String[]) c[0], (Object[]) c[1], null, null,
                                                (Object[]) c[2], (Object[]) c[3], (Object[]) c[4]));
            expectException(e, (String) c[5], "refused update " + i);
            expectNoFile(target, "refused update " + i);
        }

        // A network property that cannot be stored is refused too.
        String badNet = out("badnet.vyn");
        Exception e = thrownBy(() -> update(full, badNet, 0, null, null, new String[] {"9lives"},
                                            new String[] {"x"}, null, null, null));
        expectException(e, "C++ error: Failed to update network properties.", "bad network property");
        expectNoFile(badNet, "bad network property");

        // KI cannot be written, by id or by extension.
        String ki = out("model.dxp");
        e = thrownBy(() -> update(full, ki, MARVOReader.FORMAT_KI, null, null, null, null, null, null, null));
        expectException(e, "C++ error: Failed to write file.", "KI by id");
        e = thrownBy(() -> update(full, ki, 0, null, null, null, null, null, null, null));
        expectException(e, "C++ error: Failed to write file.", "KI by extension");
        expectNoFile(ki, "KI");

        // Input that cannot be read: an error in its text (a syntax error, or
        // one of the lexical analyser) throws, a missing file does not.
        String never = out("never.vyn");
        e = thrownBy(() -> update(data("bad_header.vyn"), never, 0, null, null, null, null, null, null, null));
        check(e != null && e.getMessage() != null && e.getMessage().startsWith("VYN_SYNTAX_ERROR; (line 1) : ERROR: "),
              "update of bad_header.vyn threw " + e);
        e = thrownBy(() -> update(writeLongNodeName(), never, 0, null, null, null, null, null, null, null));
        expectException(e, "VYN_SYNTAX_ERROR; ERROR: Line 3 : TOKEN TOO LONG", "update of a long node name");
        e = thrownBy(() -> update(data("unterminated_string.vyn"), never, 0, null, null, null, null, null, null,
                                  null));
        expectException(e, "VYN_SYNTAX_ERROR; ERROR: UNEXPECTED END OF FILE. UNTERMINATED STRING",
                        "update of an unterminated string");
        boolean[] answer = {true};
        e = thrownBy(() -> answer[0] = update(out("missing.vyn"), never, 0, null, null, null, null, null, null,
                                              null));
        check(e == null && !answer[0], "update of a missing file: " + answer[0] + ", exception " + e);
        expectNoFile(never, "unreadable input");

        // An unknown role is written as auxiliary, with two warning lines.
        ChildRun diag = runChild("child-diag7");
        check(diag.stderr.contains("C++ warning: encountered unknown diagnosis type 7\n"
                                   + "C++ defaulting to type 'auxiliary'.\n"),
              "diagnosis type 7: standard error was " + diag.stderr);
    }

    // Queries

    private static void queriesMode() {
        RecordingReader r = new RecordingReader();
        for (int feature : new int[] {8, 4, 0, 7, -5, 1000}) {
            check(r.librarySupports(feature) == 1, "librarySupports(" + feature + ") != 1");
        }
        ChildRun child = runChild("child-testjni");
        check(child.stdout.equals("theNet->GetNumberOfNodes() == 0\n" + "loaded " + MAIN + "\n"
                                  + "theNet->GetNumberOfNodes() == 5\n"),
              "testJNI: standard output was\n" + child.stdout);
    }

    // Large

    /** Writes a network of n nodes (every fifth one noisy-MAX), with properties and submodels. */
    private static String writeLarge(int n, int submodels, int parameters) throws IOException {
        StringBuilder b = new StringBuilder("net Large\n{\n USER_PROPERTIES =\n  {\n");
        for (int p = 0; p < parameters; p++) {
            b.append("   p").append(p).append(" = \"value ").append(p).append("\";\n");
        }
        b.append("  };\n");
        for (int s = 1; s <= submodels; s++) {
            b.append(" submodel S").append(s).append("\n  {\n");
            if (s > 1) {
                b.append("   PARENT = S").append(s / 2).append(";\n");
            }
            b.append("   HEADER =\n    {\n     ID = S").append(s).append(";\n     NAME = \"Part ")
             .append(s).append("\";\n    };\n  };\n");
        }
        for (int i = 0; i < n; i++) {
            boolean noisy = i % 5 == 4;
            int parents = Math.min(i, 2);
            b.append(" node N").append(i).append("\n  {\n   TYPE = ").append(noisy ? "NOISY_MAX" : "CPT")
             .append(";\n   SUBMODEL = S").append(i % submodels + 1).append(";\n")
             .append("   USER_PROPERTIES =\n    {\n     index = \"").append(i)
             .append("\";\n     kind = \"chain\";\n    };\n   PARENTS = (");
            for (int p = parents; p >= 1; p--) {
                b.append("N").append(i - p).append(p > 1 ? ", " : "");
            }
            b.append(");\n   DEFINITION =\n    {\n     NAMESTATES = (s0, s1, s2);\n     PROBABILITIES = (");
            if (noisy) {
                for (int p = 0; p < parents; p++) {
                    b.append("0.5, 0.3, 0.2, 0.2, 0.3, 0.5, 0, 0, 1, ");
                }
                b.append("0.1, 0.1, 0.8");
            } else {
                int columns = (int) Math.pow(3, parents);
                for (int c = 0; c < columns; c++) {
                    b.append(c > 0 ? ", " : "").append("0.2, 0.3, 0.5");
                }
            }
            b.append(");\n    };\n  };\n");
        }
        b.append("};\n");
        String path = out("large.vyn");
        Files.write(Paths.get(path), b.toString().getBytes(StandardCharsets.US_ASCII));
        return path;
    }

    private static void largeMode() throws IOException {
        final int n = 5000;
        final int submodels = 50;
        final int parameters = 200;
        String path = writeLarge(n, submodels, parameters);

        RecordingReader r = load(path);
        long params = r.calls.stream().filter(c -> c.startsWith("putNetworkParameter(")).count();
        long subs = r.calls.stream().filter(c -> c.startsWith("loadSubmodel(")).count();
        check(params == parameters && subs == submodels + 1 && r.nodes.size() == n,
              "large: " + params + " parameters, " + subs + " submodels, " + r.nodes.size() + " nodes");
        for (int i = 0; i < r.nodes.size(); i++) {
            Object[] node = r.nodes.get(i);
            int parents = Math.min(i, 2);
            boolean noisy = i % 5 == 4;
            int numbers = noisy ? 3 * (3 * parents + 1) : 3 * (int) Math.pow(3, parents);
            boolean ok = ("N" + i).equals(node[1]) && ((String[]) node[4]).length == parents
                && ((double[]) node[5]).length == numbers
                && (noisy ? ((int[]) node[6]).length == 3 * parents : node[6] == null)
                && Arrays.equals((String[]) node[7], new String[] {"index", "kind"})
                && ((String[]) node[8])[0].equals(Integer.toString(i))
                && ((int[]) node[3])[9] == MAIN + i % submodels + 1;
            if (!ok) {
                check(false, "large: node " + i + " arrived as " + r.calls.get((int) (params + subs) + i));
                break;
            }
        }

        // Every node updated in one call.
        String[] ids = new String[n];
        Object[] probabilities = new Object[n];
        Object[] names = new Object[n];
        Object[] values = new Object[n];
        Object[] roles = new Object[n];
        for (int i = 0; i < n; i++) {
            ids[i] = "N" + i;
            int parents = Math.min(i, 2);
            if (i % 5 != 4) {
                double[] table = new double[3 * (int) Math.pow(3, parents)];
                for (int k = 0; k < table.length; k += 3) {
                    table[k] = 0.1;
                    table[k + 1] = 0.1;
                    table[k + 2] = 0.8;
                }
                probabilities[i] = table;
            }
            names[i] = new String[] {"touched"};
            values[i] = new String[] {"yes " + i};
            roles[i] = new int[] {i % 3};
        }
        String updated = out("large-updated.vyn");
        check(update(path, updated, 0, ids, probabilities, null, null, names, values, roles),
              "large: update answered false");
        RecordingReader back = load(updated);
        check(back.nodes.size() == n, "large: " + back.nodes.size() + " nodes read back");
        for (int i = 0; i < back.nodes.size(); i++) {
            Object[] node = back.nodes.get(i);
            double[] numbers = (double[]) node[5];
            boolean ok = ((int[]) node[3])[5] == i % 3
                && Arrays.equals((String[]) node[7], new String[] {"index", "kind", "touched"})
                && ((String[]) node[8])[2].equals("yes " + i)
                && (i % 5 == 4 ? numbers[numbers.length - 1] == 0.8 : numbers[0] == 0.1 && numbers[2] == 0.8);
            if (!ok) {
                check(false, "large: node " + i + " read back wrongly");
                break;
            }
        }
    }

    // Child runs: a fresh virtual machine, to see standard output and error

    private static final class ChildRun {
        String stdout = "";
        String stderr = "";
    }

    private static ChildRun runChild(String mode) {
        ChildRun run = new ChildRun();
        Path stdout = outDir.resolve(mode + ".out");
        Path stderr = outDir.resolve(mode + ".err");
        String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
        ProcessBuilder pb = new ProcessBuilder(java, "-Xcheck:jni", "-cp", System.getProperty("java.class.path"),
                                               "BridgeTest", mode, library, dataDir, outDir.toString());
        pb.redirectOutput(stdout.toFile()).redirectError(stderr.toFile());
        try {
            Process p = pb.start();
            check(p.waitFor(120, TimeUnit.SECONDS), mode + ": no end within 120 s");
            check(p.exitValue() == 0, mode + ": exit value " + p.exitValue());
            run.stdout = new String(Files.readAllBytes(stdout), StandardCharsets.UTF_8);
            run.stderr = new String(Files.readAllBytes(stderr), StandardCharsets.UTF_8);
        } catch (IOException | InterruptedException | IllegalThreadStateException e) {
            check(false, mode + ": " + e);
        }
        // Shown, so that the test's check for JNI warnings sees the child's too.
        System.out.print("[" + mode + " stdout]\n" + run.stdout + "[" + mode + " stderr]\n" + run.stderr);
        return run;
    }

    private static void childTestJni() {
        RecordingReader r = new RecordingReader();
        r.testJNI();
        System.out.println("loaded " + r.loadVYN(data("full.vyn"), 0));
        r.testJNI();
    }

    private static void childDiag7() {
        String target = out("diag7.vyn");
        boolean ok = update(data("full.vyn"), target, 0, new String[] {"Battery"}, null, null, null, null, null,
                            new Object[] {new int[] {7}});
        RecordingReader back = new RecordingReader();
        boolean read = ok && back.loadVYN(target, 0) == MAIN;
        if (!read || ((int[]) back.nodes.get(0)[3])[5] != 2) {
            System.err.println("diagnosis type 7 was not written as auxiliary");
            System.exit(1);
        }
    }

    private static void emptyFolder(Path dir) throws IOException {
        if (Files.exists(dir)) {
            List<Path> all;
            try (Stream<Path> walk = Files.walk(dir)) {
                all = walk.sorted(Comparator.reverseOrder()).collect(Collectors.toList());
            }
            for (Path p : all) {
                Files.delete(p);
            }
        }
        Files.createDirectories(dir);
    }

    public static void main(String[] args) throws IOException {
        List<String> modes = Arrays.asList("load", "update", "queries", "large", "locale", "child-testjni",
                                           "child-diag7");
        if (args.length != 4 || !modes.contains(args[0])) {
            System.out.println("usage: BridgeTest " + String.join("|", modes) + " LIB DATA OUT");
            System.exit(2);
        }
        library = args[1];
        dataDir = args[2];
        outDir = Paths.get(args[3]).toAbsolutePath();
        System.load(library);
        switch (args[0]) {
            case "child-testjni":
                childTestJni();
                return;
            case "child-diag7":
                childDiag7();
                return;
            default:
                break;
        }

        emptyFolder(outDir);
        switch (args[0]) {
            case "load":
                loadMode();
                break;
            case "update":
                updateMode();
                break;
            case "queries":
                queriesMode();
                break;
            case "locale":
                localeMode();
                break;
            default:
                largeMode();
                break;
        }
        if (failures == 0) {
            System.out.println("BridgeTest " + args[0] + ": all checks passed");
        } else {
            System.out.println("BridgeTest " + args[0] + ": " + failures + " check(s) failed");
            System.exit(1);
        }
    }
}
