// Builds a hybrid network in code, X = Normal(0, 1) and its continuous child
// Y = Normal(X, 1) (the second parameter is the standard deviation),
// observes Y = 1.5, updates the beliefs with hybrid likelihood weighting and
// prints X's posterior mean and variance from its weighted samples (the
// closed form gives 0.75 and 0.5).
#include "equations/defhybrid.h"
#include "equations/helement.h"
#include "equations/valcontinuous.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/sampling/samplenodehybrid.h"
#include "network/network.h"
#include "network/node.h"

#include <cstdio>
#include <memory>

namespace {

// Prints the engine's last message and answers 1.
int Fail(const char* what, int status) {
  std::fprintf(stderr, "%s failed (%d): %s\n", what, status, ErrorH.GetLastErrorMessage());
  return 1;
}

// Adds a continuous chance node over [lower, upper] whose distribution is
// `text`, which names its continuous parents by identifier. Answers the
// handle, or a negative status.
int AddContinuous(VYN_network& net, const char* id, const char* text, int parent, double lower, double upper) {
  const int h = net.AddNode(VYN_DISTRIBUTION, id);
  if (h < 0) return h;
  int res = parent >= 0 ? net.AddArc(parent, h) : VYN_NO_ERROR;
  if (res != VYN_NO_ERROR) return res;
  auto* def = dynamic_cast<VYN_defHybrid*>(net.GetNode(h)->Definition());
  if (def == nullptr) return VYN_WRONG_NODE_TYPE;
  // One element per configuration of the discrete parents; without any,
  // the one element sits at coordinate 0. The definition takes it over.
  VYN_intArray cell;
  cell.Add(0);
  std::unique_ptr<VYN_Helement> element(new VYN_distributionElement(text));
  res = def->SetHelement(cell, element.get());
  if (res != VYN_NO_ERROR) return res;
  element.release();
  res = def->SetLowerBound(lower);
  if (res == VYN_NO_ERROR) res = def->SetUpperBound(upper);
  return res == VYN_NO_ERROR ? h : res;
}

}  // namespace

int main() {
  VYN_network net;
  const int x = AddContinuous(net, "X", "Normal(0, 1)", -1, -10, 10);
  if (x < 0) return Fail("AddContinuous X", x);
  const int y = AddContinuous(net, "Y", "Normal(X, 1)", x, -20, 20);
  if (y < 0) return Fail("AddContinuous Y", y);

  int res = net.GetNode(y)->Value()->SetEvidence(1.5);
  if (res != VYN_NO_ERROR) return Fail("SetEvidence", res);
  net.SetDefaultHBNAlgorithm(VYN_ALG_HBN_HLW);
  net.numberOfSamples = 100000;
  VYN_SeedHybridGenerators(2024);  // the same seed repeats the update
  res = net.UpdateBeliefs();
  if (res != VYN_NO_ERROR) return Fail("UpdateBeliefs", res);

  // A continuous node's beliefs are weighted samples: (value, weight) pairs.
  const auto* value = dynamic_cast<const VYN_valcontinuous*>(net.GetNode(x)->Value());
  if (value == nullptr || !value->IsValueValid()) return Fail("X's beliefs", VYN_FAILED);
  double total = 0.0, first = 0.0, second = 0.0;
  for (const auto& sample : value->GetSamples()) {
    total += sample.second;
    first += sample.second * sample.first;
    second += sample.second * sample.first * sample.first;
  }
  const double mean = first / total;
  std::printf("X given Y = 1.5: mean %.3f, variance %.3f\n", mean, second / total - mean * mean);
  return 0;
}
