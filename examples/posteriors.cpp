// Reads a network, enters hard and soft evidence, updates the beliefs and
// prints every node's posterior and the probability of the evidence.
//
//   posteriors [FILE]     (default: examples/car_start.vyn)
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <cstdio>
#include <vector>

namespace {

// Prints the engine's last message and answers 1.
int Fail(const char* what, int status) {
  std::fprintf(stderr, "%s failed (%d): %s\n", what, status, ErrorH.GetLastErrorMessage());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "examples/car_start.vyn";
  VYN_network net;
  int res = net.ReadFile(path, VYN_FORMAT_BY_EXTENSION, nullptr);
  if (res != VYN_NO_ERROR) return Fail("ReadFile", res);

  // Hard evidence: the car does not start. Soft evidence: the lights look
  // dim rather than bright or dark (a likelihood per outcome, normalised).
  // A node that is not found is an answer, not a failure: FindNode logs
  // nothing, so the program says what is missing itself.
  const int noStart = net.FindNode("NoStart");
  const int lights = net.FindNode("Lights");
  if (noStart < 0 || lights < 0) {
    std::fprintf(stderr, "%s has no node NoStart or no node Lights\n", path);
    return 1;
  }
  res = net.GetNode(noStart)->Value()->SetEvidence(0);
  if (res != VYN_NO_ERROR) return Fail("SetEvidence", res);
  res = net.GetNode(lights)->Value()->SetSoftEvidence({0.2, 0.7, 0.1});
  if (res != VYN_NO_ERROR) return Fail("SetSoftEvidence", res);

  res = net.UpdateBeliefs();
  if (res != VYN_NO_ERROR) return Fail("UpdateBeliefs", res);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_node* node = net.GetNode(h);
    VYN_Dmatrix* beliefs = nullptr;
    if (!node->Value()->IsValueValid() || node->Value()->GetValue(&beliefs) != VYN_NO_ERROR) continue;
    const VYN_idArray* outcomes = node->Definition()->GetOutcomesNames();
    std::printf("%s:", node->GetId());
    for (int i = 0; i < beliefs->GetSize(); ++i) {
      std::printf(" %s=%.4f", outcomes->Subscript(i), beliefs->Subscript(i));
    }
    std::printf("\n");
  }

  // The probability of the hard evidence given the soft evidence. Unlike the
  // other calls, CalcProbEvidence answers true on success, not a status.
  double p = -1.0;
  if (!net.CalcProbEvidence(p, false)) return Fail("CalcProbEvidence", VYN_FAILED);
  std::printf("P(evidence) = %.6f\n", p);
  return 0;
}
