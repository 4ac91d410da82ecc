// Growth of a read with the input, on generated files at two sizes 8x
// apart: a read that takes 8x the time for 8x the input is linear.
//
// ErrorLog/N: N messages logged into a new, empty error log (a log of the
// benchmark's own, so that each iteration starts without room).
//
// Messages/FORMAT/N: a file whose read logs about one message per
// statement, N statements: a native text net of N unknown statements, a
// network XML document of N unknown elements <a/>, a Hugin file of N nodes
// of one identifier. The error log is flushed after each read (not
// measured); it has room for every message from the start (a flush keeps
// it), so these show what else a message costs a reader.
//
// LongToken/KIND/BYTES: a network XML document holding one token of BYTES
// bytes: a file of digits only (one name token, refused at its end), an
// attribute value and a comment. The read's result does not matter here,
// only its time.
//
// Properties/FORMAT/N: one node with N user properties p0, p1, ...;
// NetworkProperties/FORMAT/N: a network with N user properties and no
// node. Each name is new, so each read appends, and the test that it is
// not taken yet must not walk the ones before.
//
// Parents/FORMAT/N: N parents of one noisy-MAX node, listed in one
// statement (the native text) or element (the network XML format).
// Parents/NativeWeights/N: the same node as the native writer writes it,
// with its strengths and weights; Parents/NativeNoisyAnd/N: a legacy
// NOISY_AND node (its outcomes and every strength order reversed, then its
// probabilities taken in the legacy noisy-OR form). AdderParents/NetworkXml/N: N parents of one
// noisy-adder node in the network XML format.
//
// KiOutcomes/N: one KI node of N named states.
#include "foundation/errorstrings.h"
#include "network/network.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

void BM_ErrorLog(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    VYN_errorStringHandler log;
    for (int i = 0; i < count; ++i) {
      log.LogError(VYN_SYNTAX_ERROR, "ERROR: 'UNKNOWN' : Unknown Net Statement", "(line 12) : ");
    }
    benchmark::DoNotOptimize(log.GetLastError());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ErrorLog)->Name("ErrorLog")->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state, const std::string& path, int format, std::uintmax_t bytes) {
  int status = 0;
  int nodes = 0;
  for (auto _ : state) {
    VYN_network net;
    status = net.ReadFile(path.c_str(), format, nullptr);
    state.PauseTiming();
    nodes = net.GetNumberOfNodes();
    ErrorH.Flush();
    state.ResumeTiming();
  }
  // What the read gave, to see that a case reads what it should.
  state.counters["status"] = status;
  state.counters["nodes"] = nodes;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

std::string Repeated(const std::string& text, long long count) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  for (long long i = 0; i < count; ++i) out += text;
  return out;
}

std::string NativeMessages(long long n) { return "net N\n{\n" + Repeated(" UNKNOWN = 1;\n", n) + "};\n"; }

std::string XmlMessages(long long n) {
  return "<?xml version=\"1.0\"?>\n<marvo version=\"1.0\" id=\"N\">\n" + Repeated("<a/>\n", n) + "</marvo>\n";
}

std::string HuginMessages(long long n) {
  return "net\n{\n}\n" + Repeated("node A\n{\n  states = (\"a\" \"b\");\n}\n", n);
}

std::string Digits(long long bytes) { return std::string(static_cast<std::size_t>(bytes), '7'); }

std::string LongAttribute(long long bytes) {
  return "<?xml version=\"1.0\"?>\n<marvo version=\"1.0\" id=\"N\" note=\"" +
         std::string(static_cast<std::size_t>(bytes), 'y') + "\">\n</marvo>\n";
}

std::string LongComment(long long bytes) {
  return "<?xml version=\"1.0\"?>\n<marvo version=\"1.0\" id=\"N\">\n<!-- " +
         std::string(static_cast<std::size_t>(bytes), 'y') + " -->\n</marvo>\n";
}

// The numbered statements `before` i `after` for i = 0 .. n - 1.
std::string Numbered(const std::string& before, const std::string& after, long long n) {
  std::string out;
  for (long long i = 0; i < n; ++i) out += before + std::to_string(i) + after;
  return out;
}

const char* const kNativeNodeEnd =
    " PARENTS = ();\n DEFINITION =\n {\n NAMESTATES = (a, b);\n PROBABILITIES = (0.5, 0.5);\n };\n };\n";

std::string NativeProperties(long long n) {
  return "net N\n{\n node A\n {\n TYPE = CPT;\n USER_PROPERTIES =\n {\n" + Numbered("  p", " = \"v\";\n", n) +
         " };\n" + kNativeNodeEnd + "};\n";
}

std::string NativeNetworkProperties(long long n) {
  return "net N\n{\n USER_PROPERTIES =\n {\n" + Numbered("  p", " = \"v\";\n", n) + " };\n};\n";
}

std::string HuginProperties(long long n) {
  return "net\n{\n}\nnode A\n{\n states = (\"a\" \"b\");\n" + Numbered(" p", " = \"v\";\n", n) + "}\n";
}

std::string NeticaProperties(long long n) {
  return "bnet N {\n node A {\n  kind = NATURE;\n  discrete = TRUE;\n  states = (a, b);\n  parents = ();\n"
         "  probs = (0.5, 0.5);\n  user U1 {\n" +
         Numbered("   p", " = \"v\";\n", n) + "   };\n  };\n};\n";
}

const char* const kXmlStart = "<?xml version=\"1.0\"?>\n<marvo version=\"1.0\" id=\"N\">\n";

std::string XmlProperties(long long n) {
  return std::string(kXmlStart) +
         "<nodes>\n<cpt id=\"A\">\n<state id=\"a\"/>\n<state id=\"b\"/>\n<probabilities>0.5 0.5</probabilities>\n" +
         Numbered("<property id=\"p", "\">v</property>\n", n) + "</cpt>\n</nodes>\n</marvo>\n";
}

std::string XmlNetworkProperties(long long n) {
  return std::string(kXmlStart) + "<properties>\n" + Numbered("<property id=\"p", "\">v</property>\n", n) +
         "</properties>\n<nodes>\n</nodes>\n</marvo>\n";
}

// "P0, P1, ..." (native) or "P0 P1 ..." (XML).
std::string ParentList(long long n, const char* separator) {
  std::string out;
  for (long long i = 0; i < n; ++i) out += (i > 0 ? separator : "") + ("P" + std::to_string(i));
  return out;
}

std::string NativeParents(long long n) {
  return "net N\n{\n" + Numbered(" node P", "\n {\n TYPE = CPT;\n" + std::string(kNativeNodeEnd), n) +
         " node C\n {\n TYPE = NOISY_MAX;\n PARENTS = (" + ParentList(n, ", ") +
         ");\n DEFINITION =\n {\n NAMESTATES = (a, b);\n };\n };\n};\n";
}

std::string NativeWeightedParents(long long n) {
  return "net N\n{\n" + Numbered(" node P", "\n {\n TYPE = CPT;\n" + std::string(kNativeNodeEnd), n) +
         " node C\n {\n TYPE = NOISY_MAX;\n PARENTS = (" + ParentList(n, ", ") +
         ");\n DEFINITION =\n {\n NAMESTATES = (a, b);\n STRENGTHS = (" + Repeated("0, 1, ", n) +
         "0);\n PROBABILITIES = (" + Repeated("0.5, 0.5, 0, 1, ", n) + "0.5, 0.5);\n };\n };\n};\n";
}

// The legacy list: per parent the row of its one active outcome, then the
// leak.
std::string NativeNoisyAndParents(long long n) {
  return "net N\n{\n" + Numbered(" node P", "\n {\n TYPE = CPT;\n" + std::string(kNativeNodeEnd), n) +
         " node C\n {\n TYPE = NOISY_AND;\n PARENTS = (" + ParentList(n, ", ") +
         ");\n DEFINITION =\n {\n NAMESTATES = (a, b);\n PROBABILITIES = (" +
         Repeated("0.5, 0.5, ", n) + "0.5, 0.5);\n };\n };\n};\n";
}

std::string XmlAdderParents(long long n) {
  return std::string(kXmlStart) + "<nodes>\n" +
         Numbered("<cpt id=\"P",
                  "\">\n<state id=\"a\"/>\n<state id=\"b\"/>\n<probabilities>0.5 0.5</probabilities>\n</cpt>\n", n) +
         "<noisyadder id=\"C\">\n<state id=\"a\"/>\n<state id=\"b\"/>\n<parents>" + ParentList(n, " ") +
         "</parents>\n<dstates>1 " + Repeated("1 ", n) + "</dstates>\n<weights>1 " + Repeated("1 ", n) +
         "</weights>\n<parameters>" + Repeated("0.5 0.5 0 1 ", n) + "0.5 0.5</parameters>\n</noisyadder>\n"
         "</nodes>\n</marvo>\n";
}

std::string XmlParents(long long n) {
  return std::string(kXmlStart) + "<nodes>\n" +
         Numbered("<cpt id=\"P",
                  "\">\n<state id=\"a\"/>\n<state id=\"b\"/>\n<probabilities>0.5 0.5</probabilities>\n</cpt>\n", n) +
         "<noisymax id=\"C\">\n<state id=\"a\"/>\n<state id=\"b\"/>\n<parents>" + ParentList(n, " ") +
         "</parents>\n<strengths>" + Repeated("0 1 ", n) + "</strengths>\n<parameters>" +
         Repeated("0.5 0.5 0 1 ", n) + "0.5 0.5</parameters>\n</noisymax>\n</nodes>\n</marvo>\n";
}

std::string KiStates(long long n) {
  std::string out;
  for (long long i = 0; i < n; ++i) {
    out += "   standard s" + std::to_string(i) + " { NAME : \"state " + std::to_string(i) + "\" ; }\n";
  }
  return out;
}

std::string KiOutcomes(long long n) {
  return "diagnostic network \"K\"\nkb {\n}\nnodes {\n standard A {\n  type : discrete[" + std::to_string(n) +
         "] = 3D {\n" + KiStates(n) + "  };\n }\n}\nnetwork {\n}\n";
}

struct Generated {
  const char* name;
  const char* extension;
  int format;
  std::string (*make)(long long);
  long long small;  // the larger size is 8 times this
};

const Generated kGenerated[] = {
    {"Messages/Native", ".vyn", VYN_FORMAT_VYN, NativeMessages, 4000},
    {"Messages/NetworkXml", ".xvyn", VYN_FORMAT_XVYN, XmlMessages, 4000},
    {"Messages/Hugin", ".net", VYN_FORMAT_HUGIN, HuginMessages, 4000},
    {"LongToken/Digits", ".xvyn", VYN_FORMAT_XVYN, Digits, 1 << 20},
    {"LongToken/Attribute", ".xvyn", VYN_FORMAT_XVYN, LongAttribute, 1 << 20},
    {"LongToken/Comment", ".xvyn", VYN_FORMAT_XVYN, LongComment, 1 << 20},
    {"Properties/Native", ".vyn", VYN_FORMAT_VYN, NativeProperties, 4000},
    {"Properties/Hugin", ".net", VYN_FORMAT_HUGIN, HuginProperties, 4000},
    {"Properties/Netica", ".dne", VYN_FORMAT_NETICA, NeticaProperties, 4000},
    {"Properties/NetworkXml", ".xvyn", VYN_FORMAT_XVYN, XmlProperties, 4000},
    {"NetworkProperties/Native", ".vyn", VYN_FORMAT_VYN, NativeNetworkProperties, 4000},
    {"NetworkProperties/NetworkXml", ".xvyn", VYN_FORMAT_XVYN, XmlNetworkProperties, 4000},
    {"Parents/Native", ".vyn", VYN_FORMAT_VYN, NativeParents, 2000},
    {"Parents/NetworkXml", ".xvyn", VYN_FORMAT_XVYN, XmlParents, 2000},
    {"Parents/NativeWeights", ".vyn", VYN_FORMAT_VYN, NativeWeightedParents, 2000},
    {"Parents/NativeNoisyAnd", ".vyn", VYN_FORMAT_VYN, NativeNoisyAndParents, 2000},
    {"AdderParents/NetworkXml", ".xvyn", VYN_FORMAT_XVYN, XmlAdderParents, 2000},
    {"KiOutcomes", ".dxp", VYN_FORMAT_KI, KiOutcomes, 1250},
};

// Writes every file into a fresh temporary folder and registers its read;
// the folder, for main to remove.
fs::path RegisterGenerated() {
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path(ec) / "vyn_read_growth_bench";
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  for (const Generated& g : kGenerated) {
    for (long long size : {g.small, 8 * g.small}) {
      const std::string name = std::string(g.name) + "/" + std::to_string(size);
      std::string stem = std::to_string(size) + "_" + g.name;
      std::replace(stem.begin(), stem.end(), '/', '_');
      const fs::path path = dir / (stem + g.extension);
      std::ofstream(path, std::ios::binary) << g.make(size);
      const std::uintmax_t bytes = fs::file_size(path, ec);
      if (ec) {
        std::fprintf(stderr, "skipped %s: the file cannot be written\n", name.c_str());
        continue;
      }
      benchmark::RegisterBenchmark(name.c_str(), BM_Read, path.string(), g.format, bytes)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const fs::path dir = RegisterGenerated();
  // Room for the most messages a read below logs (two per Hugin node).
  for (int i = 0; i < 2 * 8 * 4000 + 16; ++i) ErrorH.LogError(VYN_SYNTAX_ERROR, "room");
  ErrorH.Flush();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
