// Speed of the expression language and the equation solver:
// - full simplification of sums of 10,000 terms of three shapes: constants
//   at the end ((x+1)+1)+..., which fold at the root, alternating variables
//   and constants, which leave nothing to do, and constants first
//   ((1+1)+1)+...+x, which fold one pair per pass at the bottom;
// - the sampling path on a chain of 100 equation nodes with a distribution
//   each (1000 samples, the network's default);
// - a two-member coupled component on which Newton's method cycles forever,
//   run to the full 1,000,000 iterations;
// - the walks of a long sum (written, copied, evaluated, deleted) at 5,000
//   and 40,000 terms;
// - an observed equation node adding n parents, each Normal(0, 1), solved on
//   a hybrid copy (100 samples) at 30 and 240 parents;
// - a long equation solved for each of its variables, then simplified and
//   put in general form, at 800 and 6,400 repetitions of its terms, and a
//   plain sum of 1,600 and 12,800 parents solved for its first, middle and
//   last parent and for its own variable;
// - an equation node adding 1,600 and 12,800 parents: its equation set
//   again, the network solved, and the network written to and read from
//   the network XML format.
#include "equations/defequation.h"
#include "equations/defequationscc.h"
#include "equations/equationsolver.h"
#include "equations/expression.h"
#include "equations/generalequation.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

enum SumShape { kConstantsLast = 0, kAlternating = 1, kConstantsFirst = 2 };

// The left-nested sum of n terms of the shape.
VYN_expression* MakeSum(int shape, int n) {
  auto term = [shape, n](int i) -> VYN_expression* {
    switch (shape) {
      case kConstantsLast:
        return i == 0 ? static_cast<VYN_expression*>(new VYN_variable("x")) : new VYN_constant(1.0);
      case kAlternating:
        return i % 2 == 0 ? static_cast<VYN_expression*>(new VYN_variable("x" + std::to_string(i)))
                          : new VYN_constant(i);
      default:
        return i == n - 1 ? static_cast<VYN_expression*>(new VYN_variable("x")) : new VYN_constant(1.0);
    }
  };
  VYN_expression* root = term(0);
  for (int i = 1; i < n; ++i) root = VYN_binaryOperator::Create(VYN_EXPR_PLUS, root, term(i));
  return root;
}

void BM_SimplifySum(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  long nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    VYN_expression* root = MakeSum(shape, n);
    state.ResumeTiming();
    VYN_expression::SimplifyFully(root);
    state.PauseTiming();
    long depth = 0;
    root->Measure(nodes, depth);
    delete root;
    state.ResumeTiming();
  }
  state.counters["nodes_after"] = static_cast<double>(nodes);
}
BENCHMARK(BM_SimplifySum)
    ->ArgNames({"shape", "terms"})
    ->Args({kConstantsLast, 10000})
    ->Args({kAlternating, 10000})
    ->Args({kConstantsFirst, 10000})
    ->Unit(benchmark::kMillisecond);

void BM_SampleChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  std::string previous;
  for (int i = 0; i < n; ++i) {
    const std::string id = "x" + std::to_string(i);
    const int h = net.AddNode(VYN_EQUATION, id.c_str());
    auto* def = static_cast<VYN_equation*>(net.GetNode(h)->Definition());
    const std::string text = id + " = " + (previous.empty() ? "0" : "0.5*" + previous) + " + Normal(0, 1)";
    def->SetEquation(text, nullptr, nullptr);
    previous = id;
  }
  VYN_SeedExpressionGenerator(1);
  for (auto _ : state) {
    VYN_equationSolver solver(&net);
    if (solver.Solve() != VYN_NO_ERROR) state.SkipWithError("the chain was not solved");
  }
  state.counters["samples"] = net.numberOfSamples;
}
BENCHMARK(BM_SampleChain)->Arg(100)->Unit(benchmark::kMillisecond);

// a = a^3 - a + 2 (residual a^3 - 2a + 2) and b = a: from 0 Newton's method
// jumps between 0 and 1 for ever.
void BM_NonConvergingComponent(benchmark::State& state) {
  VYN_network net;
  const int a = net.AddNode(VYN_EQUATION_SCC, "a");
  const int b = net.AddNode(VYN_EQUATION_SCC, "b");
  auto* sa = static_cast<VYN_equationSCC*>(net.GetNode(a)->Definition());
  auto* sb = static_cast<VYN_equationSCC*>(net.GetNode(b)->Definition());
  sa->SetOtherSCCVars({"b"});
  sb->SetOtherSCCVars({"a"});
  sa->SetEquation("a = a*a*a - a + 2");
  sb->SetEquation("b = a");
  int iterations = 0;
  for (auto _ : state) {
    VYN_equationSolver solver(&net);
    if (solver.Solve() != VYN_NO_ERROR) state.SkipWithError("the component was not solved");
    iterations = solver.GetIterationCount();
  }
  state.counters["iterations"] = iterations;
}
BENCHMARK(BM_NonConvergingComponent)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LongSumWalks(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<VYN_expression> sum(MakeSum(kAlternating, n));
  for (int i = 0; i < n; i += 2) sum->Assign("x" + std::to_string(i), 0.5);
  std::string text;
  double value = 0;
  for (auto _ : state) {
    sum->WriteExact(text);
    std::unique_ptr<VYN_expression> copy(sum->Clone());
    value = copy->Evaluate();
  }
  benchmark::DoNotOptimize(value);
  state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LongSumWalks)->ArgName("terms")->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);

// P1 .. Pn = Normal(0, 1) and Y = P1 + ... + Pn observed at 1: the copy
// solves Y's equation for every parent, and each sample sets n parents.
void BM_ObservedSum(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VYN_network net;
  const int y = net.AddNode(VYN_EQUATION, "Y");
  for (int i = 1; i <= n; ++i) {
    const std::string id = "P" + std::to_string(i);
    const int h = net.AddNode(VYN_EQUATION, id.c_str());
    auto* def = static_cast<VYN_equation*>(net.GetNode(h)->Definition());
    def->SetEquation(id + " = Normal(0, 1)", nullptr, nullptr);
    def->SetBounds(-10, 10);
    net.AddArc(h, y);
  }
  static_cast<VYN_equation*>(net.GetNode(y)->Definition())->SetBounds(-1000, 1000);
  net.GetNode(y)->Value()->SetEvidence(1.0);
  net.numberOfSamples = 100;
  for (auto _ : state) {
    if (net.UpdateBeliefs() != VYN_NO_ERROR) state.SkipWithError("the sum was not solved");
    ErrorH.Flush();
  }
}
BENCHMARK(BM_ObservedSum)->ArgName("parents")->Arg(30)->Arg(240)->Unit(benchmark::kMillisecond);

// Each variable in turn: a copy of the equation solved for it (or refused,
// for a variable that occurs more than once), one simplification pass, the
// general form. `chars` is the length of the longest solved form.
void SolveEach(benchmark::State& state, const std::string& text, const std::vector<std::string>& vars) {
  VYN_generalEquation equation;
  if (equation.SetEquation(text, nullptr, nullptr) != VYN_NO_ERROR) {
    state.SkipWithError("the equation does not parse");
    return;
  }
  size_t longest = 0;
  for (auto _ : state) {
    for (const std::string& v : vars) {
      VYN_generalEquation copy(equation);
      if (copy.SolveFor(v) == VYN_NO_ERROR) {
        std::string written;
        copy.Write(written);
        longest = std::max(longest, written.size());
      }
      copy.Simplify();
      copy.GeneralForm();
    }
  }
  state.counters["chars"] = static_cast<double>(longest);
}

// L = m*a*b + x*t-x^q + ... (n times): m, a and b at the bottom of a chain
// of 2n + 1 links, x, t and q too often to be solved for.
void BM_SolveLongEquation(benchmark::State& state) {
  std::string text = "L=m*a*b";
  for (int i = 0; i < state.range(0); ++i) text += "+x*t-x^q";
  SolveEach(state, text, {"L", "m", "a", "b", "x", "t", "q"});
}
BENCHMARK(BM_SolveLongEquation)->ArgName("n")->Arg(800)->Arg(6400)->Unit(benchmark::kMillisecond);

// Y = P1 + ... + Pn.
void BM_SolvePlainSum(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string text = "Y=P1";
  for (int i = 2; i <= n; ++i) text += "+P" + std::to_string(i);
  SolveEach(state, text, {"P1", "P" + std::to_string(n / 2), "P" + std::to_string(n), "Y"});
}
BENCHMARK(BM_SolvePlainSum)->ArgName("parents")->Arg(1600)->Arg(12800)->Unit(benchmark::kMillisecond);

// P1 .. Pn (Pi = i) and Y = P1 + ... + Pn; the handle of Y. `sum` is Y's
// equation.
int BuildSumNode(VYN_network& net, int n, std::string& sum) {
  sum = "Y=";
  for (int i = 1; i <= n; ++i) {
    const std::string id = "P" + std::to_string(i);
    const int h = net.AddNode(VYN_EQUATION, id.c_str());
    static_cast<VYN_equation*>(net.GetNode(h)->Definition())->SetEquation(id + "=" + std::to_string(i), nullptr, nullptr);
    sum += (i > 1 ? "+" : "") + id;
  }
  const int y = net.AddNode(VYN_EQUATION, "Y");
  static_cast<VYN_equation*>(net.GetNode(y)->Definition())->SetEquation(sum, nullptr, nullptr);
  return y;
}

// Y's equation set again: its n arcs removed and added again.
void BM_SumNodeSetEquation(benchmark::State& state) {
  VYN_network net;
  std::string sum;
  auto* def = static_cast<VYN_equation*>(net.GetNode(BuildSumNode(net, static_cast<int>(state.range(0)), sum))->Definition());
  for (auto _ : state) {
    if (def->SetEquation(sum, nullptr, nullptr) != VYN_NO_ERROR) state.SkipWithError("the equation was refused");
  }
}
BENCHMARK(BM_SumNodeSetEquation)->ArgName("parents")->Arg(1600)->Arg(12800)->Unit(benchmark::kMillisecond);

// The exact solve of the network.
void BM_SumNodeSolve(benchmark::State& state) {
  VYN_network net;
  std::string sum;
  BuildSumNode(net, static_cast<int>(state.range(0)), sum);
  for (auto _ : state) {
    if (net.UpdateBeliefs() != VYN_NO_ERROR) state.SkipWithError("the network was not solved");
  }
}
BENCHMARK(BM_SumNodeSolve)->ArgName("parents")->Arg(1600)->Arg(12800)->Unit(benchmark::kMillisecond);

// The network written to the network XML format and read back.
void BM_SumNodeXmlRoundTrip(benchmark::State& state) {
  VYN_network net;
  std::string sum;
  BuildSumNode(net, static_cast<int>(state.range(0)), sum);
  const std::string path = "/tmp/vyn-equation-bench-" + std::to_string(getpid()) + ".xvyn";
  for (auto _ : state) {
    VYN_network back;
    if (net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, nullptr) != VYN_NO_ERROR ||
        back.ReadFile(path.c_str(), VYN_FORMAT_XVYN, nullptr) != VYN_NO_ERROR) {
      state.SkipWithError("the network did not go through the format");
    }
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_SumNodeXmlRoundTrip)->ArgName("parents")->Arg(1600)->Arg(12800)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
