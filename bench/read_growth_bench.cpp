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
#include "foundation/errorstrings.h"
#include "network/network.h"

#include <benchmark/benchmark.h>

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
  for (auto _ : state) {
    VYN_network net;
    benchmark::DoNotOptimize(net.ReadFile(path.c_str(), format, nullptr));
    state.PauseTiming();
    ErrorH.Flush();
    state.ResumeTiming();
  }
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
      const fs::path path = dir / (std::to_string(size) + "_" + fs::path(g.name).filename().string() + g.extension);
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
