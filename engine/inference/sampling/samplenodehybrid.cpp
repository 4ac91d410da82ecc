/*
 * Sample nodes of a hybrid net, discrete and continuous, used both for importance sampling and for
 * hybrid message passing. Each node finds its conditional element through coordinates that point
 * at its discrete parents' current states, and hands the element its continuous parents' values
 * before use. An importance draw tries, in order, a node's importance table built from lambda,
 * then the element times lambda, then the element alone, and answers the ratio the sample's weight
 * takes. Message passing runs in rounds: flags schedule what is sent, dirty next messages are
 * normalised and combined, and updated ones are swapped in as current. Accumulated samples become
 * the weights or histograms written back through the adapter.
 */
#include "inference/sampling/samplenodehybrid.h"

#include "equations/expression.h"
#include "equations/helement.h"
#include "equations/valcontinuous.h"
#include "foundation/errorstrings.h"
#include "foundation/randgen.h"
#include "inference/sampling/hbnsamplingadapter.h"
#include "inference/sampling/samplenethybrid.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {

// The generator of the sample nodes' own draws of outcomes, built when the
// library is loaded; they take its 52-bit uniforms (15 bits would draw an
// outcome of probability below 1/32767 about 1/32768 of the time).
VYN_randGenPair rGenerator(0);

// Equation elements are evaluated instead of sampled, and their density is treated as a point
// mass.
bool IsEquation(const VYN_Helement* e) { return e != nullptr && e->IsEquationType(); }

// A probability as a weight: negative numbers (an element's refusal) and
// NaN count as 0.
double Clean(double p) { return p >= 0.0 && !std::isnan(p) ? p : 0.0; }

// num / den, 0 for a zero denominator or a result that is not finite.
double Ratio(double num, double den) {
  // A NaN denominator passes this test, but its quotient is NaN, and the finiteness check below
  // turns that into 0.
  if (!(den != 0.0)) return 0.0;
  const double r = num / den;
  return std::isfinite(r) ? r : 0.0;
}

// A draw of the element: an equation element gives its value. 0, or the
// element's refusal.
int DrawValue(VYN_Helement* e, double& x) { return IsEquation(e) ? e->Evaluate(x) : e->Sample(x); }

// The element's density at x: an equation element is a point mass.
double Density(VYN_Helement* e, double x) {
  if (IsEquation(e)) {
    double v = 0.0;
    // Exact equality: if the element evaluates to 2.5, the density is 1 at x = 2.5 and 0 at
    // 2.5000001.
    return e->Evaluate(v) == VYN_NO_ERROR && v == x ? 1.0 : 0.0;
  }
  return Clean(e->GetCurrentProbability(x));
}

double Probability(VYN_Helement* e, int s) { return Clean(e->GetCurrentProbability(s)); }

// The element's draw of one of n outcomes into `state`: the element draws
// from its row divided by the row's sum (a row that does not sum to 1 is
// drawn by its shares). Answers the row's sum, which the sample's weight
// takes for the draw, as the discrete samplers weigh theirs: the samples
// then come to the row as it is. 0, `state` kept, when the row allows no
// outcome.
double DrawFromRow(VYN_Helement* e, int n, int& state) {
  // The draw goes into a local copy, so a refused draw or a row without weight leaves the caller's
  // state as it was.
  int s = state;
  if (e == nullptr || e->Sample(s) != VYN_NO_ERROR) return 0.0;
  double sum = 0.0;  // added in the order of the element's own draw
  // The raw entries are summed here, not Clean'ed, so a NaN entry makes the sum NaN and the row is
  // refused below. For example, a row (0.2, 0.3) answers 0.5, and the sample's weight is
  // multiplied by that.
  for (int k = 0; k < n; ++k) sum += e->GetCurrentProbability(k);
  if (!(sum > 0.0) || !std::isfinite(sum)) return 0.0;
  state = s;
  return sum;
}

// The element's Gaussian approximation; an equation element's is its value
// with variance 0.
int Gaussian(VYN_Helement* e, double& mean, double& variance) {
  if (!IsEquation(e)) return e->GetApproximateGaussian(mean, variance);
  variance = 0.0;
  return e->Evaluate(mean);
}

// The components the mixture operations use.
int UsedComponents(const VYN_mixGaussian& m) {
  // The count is clamped to the stored components and to 0. For example, numComponents 5 with 3
  // stored gives 3, and -1 gives 0.
  return std::max(0, std::min(m.numComponents, static_cast<int>(m.components.size())));
}

// Whether some component has a positive weight to draw from.
bool HasComponents(const VYN_mixGaussian& m) {
  for (int k = 0; k < UsedComponents(m); ++k) {
    const auto& c = m.components[static_cast<std::size_t>(k)];
    // This is the same weight and variance floor ProductOf applies to a product component, so a
    // mixture counts as drawable only if one component survives it.
    if (c.first > 0.0 && std::isfinite(c.first) && c.second.second > 1e-7) return true;
  }
  return false;
}

// The product of N(mean, variance) with each component (w', m', v') of
// message whose weight passes the limit: variance v v' / (v + v'), mean
// (m v' + m' v) / (v + v'), weight w' N(m; m', v + v') (the same as dividing
// the densities at m, without their underflow). Components that come out
// not finite, of weight 0, or too narrow for the density (variance at most
// 1e-7) are dropped; the weights are normalised. False when none is left.
bool ProductOf(double mean, double variance, const VYN_mixGaussian& message, bool (*keep)(double),
               VYN_mixGaussian& out) {
  const int used = UsedComponents(message);
  out.numComponents = used;
  // Components keep their index. A skipped one stays at weight 0, mean 0 and variance 0, and
  // numComponents remains the message's count.
  out.components.assign(static_cast<std::size_t>(used), VYN_mixGaussian::Component(0.0, {0.0, 0.0}));
  double sum = 0.0;
  for (int k = 0; k < used; ++k) {
    const auto& c = message.components[static_cast<std::size_t>(k)];
    const double w = c.first;
    if (!keep(w)) continue;
    const double m2 = c.second.first;
    const double v2 = c.second.second;
    // Example: N(0, 1) times the component (w 1, m 2, v 1) gives s = 2, product variance 0.5,
    // centre (0·1 + 2·1)/2 = 1, and weight N(0; 2, 2).
    const double s = variance + v2;
    const double product = variance * v2 / s;
    const double centre = (mean * v2 + m2 * variance) / s;
    const double weight = w * VYN_mixGaussian::probNormal(mean, m2, s);
    // An element of variance 0, such as an equation's approximation, gives product 0 and therefore
    // no component. The caller then falls back to the element alone.
    if (!(product > 1e-7) || !std::isfinite(product) || !std::isfinite(centre) || !(weight > 0.0) ||
        !std::isfinite(weight)) {
      continue;
    }
    out.components[static_cast<std::size_t>(k)] = VYN_mixGaussian::Component(weight, {centre, product});
    sum += weight;
  }
  // A NaN or infinite sum fails here as well, so the normalised weights are always finite and sum
  // to 1.
  if (!(sum > 0.0) || !std::isfinite(sum)) return false;
  for (auto& c : out.components) c.first /= sum;
  return true;
}

// The sum of the first n entries.
double SumOf(const VYN_doubleArray& a, int n) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += a.Subscript(k);
  return sum;
}

// Whether accumulated weights hold anything to normalise.
bool Weighted(double sum) { return sum > 0.0 && std::isfinite(sum); }

// The square root of the summed squared differences of the entries' square
// roots.
double DistanceOf(const VYN_doubleArray& a, const VYN_doubleArray& b, int n) {
  // For normalised weights this is √2 times the Hellinger distance. For example, (1, 0) against
  // (0, 1) gives √2, and equal arrays give 0.
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    const double d = std::sqrt(a.Subscript(k)) - std::sqrt(b.Subscript(k));
    sum += d * d;
  }
  return std::sqrt(sum);
}

// A sampling product drops message components of weight at most 1e-6, while an importance table
// keeps those of weight 1e-7 and above.
bool AboveSampleLimit(double w) { return w > 1e-6; }
bool AtTableLimit(double w) { return w >= 1e-7; }

// A seed of its own for generator k of a hybrid run (never 0, which would
// mean the clock).
int DerivedSeed(int seed, std::uint32_t k) {
  // The seed and k are multiplied by fixed constants in wrapping 32-bit unsigned arithmetic and
  // xored, then reduced to 31 bits so the result is a non-negative int. A negative seed wraps as
  // well.
  const std::uint32_t s = (static_cast<std::uint32_t>(seed) * 2654435761u) ^ (k * 0x9E3779B9u);
  const int out = static_cast<int>(s & 0x7fffffffu);
  // 0 is replaced by 1 because 0 would hand the generator to the clock.
  return out != 0 ? out : 1;
}

// These downcasts are unchecked. Callers choose them by GetSampleNodeType, or by position among
// the parents, where the first numDiscreteParents are the discrete ones.
VYN_continuousSampleNode& AsContinuous(VYN_hybridSampleNode& n) { return static_cast<VYN_continuousSampleNode&>(n); }
VYN_discreteSampleNode& AsDiscrete(VYN_hybridSampleNode& n) { return static_cast<VYN_discreteSampleNode&>(n); }

}  // namespace

void VYN_SeedHybridSampleNodeGenerator(int seed) {
  // Seeds only this file's outcome draws. VYN_SeedHybridGenerators seeds it together with the
  // others.
  rGenerator.Init(seed);
}

void VYN_SeedHybridGenerators(int seed) {
  // Seed 0 leaves all five generators on the clock. Any other seed gives each generator its own
  // derived seed (k = 1 to 5), so all of them follow from one seed without sharing one stream.
  const bool clock = seed == 0;
  VYN_SeedHybridMessageGenerator(clock ? 0 : DerivedSeed(seed, 1));
  VYN_SeedHybridSampleNodeGenerator(clock ? 0 : DerivedSeed(seed, 2));
  VYN_SeedMixGaussianGenerator(clock ? 0 : DerivedSeed(seed, 3));
  VYN_SeedHelementGenerator(clock ? 0 : DerivedSeed(seed, 4));
  VYN_SeedExpressionGenerator(clock ? 0 : DerivedSeed(seed, 5));
}

// Base

VYN_hybridSampleNode::VYN_hybridSampleNode(VYN_hybridSampleNet* owner, int nodeHandle)
    : net(owner), handle(nodeHandle), id(owner->GetAdapter()->GetId(nodeHandle)) {}

VYN_hybridSampleNode::~VYN_hybridSampleNode() { CleanUp(); }

void VYN_hybridSampleNode::CleanUp() {
  // The message vectors are emptied, not just reset entry by entry. InitAllNULLMessages sizes them
  // again.
  lambdaFromChildren.clear();
  lambdaFromChildrenNext.clear();
  piFromParents.clear();
  piFromParentsNext.clear();
  lambda.reset();
  lambdaNext.reset();
  belief.reset();
  coordinates.clear();
}

// A missing message, or one flagged uniform, carries nothing. It is left out of products and
// weights, and the draws fall back to the element.
bool VYN_hybridSampleNode::Informative(const VYN_hybridMessage* message) {
  return message != nullptr && !message->HasFlag(VYN_MESSAGE_UNIFORM);
}

// These are the base defaults. The state accessors answer VYN_WRONG_SAMPLE_NODE_TYPE and the rest
// do nothing, so each kind overrides only what fits its own value: an int state for discrete
// nodes, a double value for continuous ones.
double VYN_hybridSampleNode::CalculateDistance(VYN_hybridSampleNode&) { return 0.0; }
int VYN_hybridSampleNode::GetCurrentState(double&) { return VYN_WRONG_SAMPLE_NODE_TYPE; }
int VYN_hybridSampleNode::GetCurrentState(int&) { return VYN_WRONG_SAMPLE_NODE_TYPE; }
int* VYN_hybridSampleNode::GetCurrentStatePointer() { return nullptr; }
void VYN_hybridSampleNode::SetCurrentState(const double&) {}
void VYN_hybridSampleNode::SetCurrentState(const int&) {}
int VYN_hybridSampleNode::GetEvidence(double&) const { return VYN_WRONG_SAMPLE_NODE_TYPE; }
int VYN_hybridSampleNode::GetEvidence(int&) const { return VYN_WRONG_SAMPLE_NODE_TYPE; }
void VYN_hybridSampleNode::InitWeight() {}
void VYN_hybridSampleNode::ClearSamples() {}
void VYN_hybridSampleNode::AddSample(double) {}
void VYN_hybridSampleNode::NormalizeWeight() {}

void VYN_hybridSampleNode::NormalizeAccumulated(VYN_doubleArray& sums, int n) {
  // The sum covers only the first n entries, the ones AddSample adds to with the same weights as
  // the moments.
  const double sum = SumOf(sums, n);
  // Without weight, the sums and moments stay as accumulated.
  if (!(sum > 0.0)) return;
  for (int k = 0; k < n; ++k) sums.Subscript(k) /= sum;
  moment1 /= sum;
  // moment1 becomes the weighted mean and moment2 the variance. Example: weight 1 at 0 and 3 at 2
  // gives sum 4, mean 6/4 = 1.5, and variance 12/4 − 2.25 = 0.75.
  moment2 = moment2 / sum - moment1 * moment1;
}
int VYN_hybridSampleNode::WriteBeliefsBack(VYN_node*) { return VYN_NO_ERROR; }
int VYN_hybridSampleNode::WriteWeightsBack(VYN_node*) { return VYN_NO_ERROR; }
void VYN_hybridSampleNode::CalculateICPT() {}
void VYN_hybridSampleNode::CalculateBelief() {}
void VYN_hybridSampleNode::CalculateLambdaMessage() {}

// Answers the error code as a double in place of a probability; only the two node kinds draw from
// a product.
double VYN_hybridSampleNode::SampleFromProduct(VYN_Helement*, VYN_hybridMessage*, int&) {
  return VYN_WRONG_SAMPLE_NODE_TYPE;
}

double VYN_hybridSampleNode::SampleFromProduct(VYN_Helement*, VYN_hybridMessage*, double&) {
  return VYN_WRONG_SAMPLE_NODE_TYPE;
}

int VYN_hybridSampleNode::SetValues(VYN_Helement* element) {
  // Each continuous parent's current value is set into the element under the parent's id, so the
  // element's density, draw or evaluation is conditioned on it. This always answers VYN_NO_ERROR.
  for (int k = numDiscreteParents; k < numParents; ++k) {
    VYN_hybridSampleNode* p = parentNodes[static_cast<std::size_t>(k)];
    element->SetValue(p->id, AsContinuous(*p).value);
  }
  return VYN_NO_ERROR;
}

VYN_Helement* VYN_hybridSampleNode::CurrentElement() {
  if (matrix == nullptr) return nullptr;
  // GetIndex reads the coordinates' pointers when it is called, so the element follows the
  // discrete parents' latest states without the lookup being rebuilt.
  VYN_Helement* element = matrix->GetElement(matrix->GetIndex(coordinates.data()));
  if (element != nullptr) SetValues(element);
  return element;
}

template <class Add>
void VYN_hybridSampleNode::DrawBeliefs(Add add) {
  // Each of the n rounds lets every parent's pi message draw once, then takes the element under
  // the parents' current states. A round whose element is null adds nothing, so fewer than n
  // samples can arrive.
  const int n = net->GetAdapter()->GetNumberOfSamples();
  for (int i = 0; i < n; ++i) {
    for (auto& m : piFromParents) {
      if (m) m->Sample();
    }
    VYN_Helement* e = CurrentElement();
    if (e != nullptr) add(DrawWithLambda(e));
  }
}

// The node is drawn from the element times lambda, and the weight is the element's probability
// over the draw's probability, times lambda at the drawn value. Example: element 0.2, draw
// probability 0.4 and lambda 0.5 give 0.2/0.4 · 0.5 = 0.25.
double VYN_hybridSampleNode::DrawWithLambda(VYN_Helement* element) {
  double w = 0.0;
  if (GetSampleNodeType() == VYN_SAMPLE_NODE_DISCRETE) {
    VYN_discreteSampleNode& d = AsDiscrete(*this);
    int s = d.state;
    const double u = d.SampleFromProduct(element, lambda.get(), s);
    d.state = s;
    w = Ratio(Probability(element, s), u);
  } else {
    VYN_continuousSampleNode& c = AsContinuous(*this);
    double x = c.value;
    const double u = c.SampleFromProduct(element, lambda.get(), x);
    c.value = x;
    // The node takes no value outside its range (the samplers draw again
    // there): such a draw weighs nothing.
    w = c.InRange(x) ? Ratio(Density(element, x), u) : 0.0;
  }
  // Lambda's factor counts only when lambda is informative; a uniform lambda leaves the ratio as
  // it is.
  if (Informative(lambda.get())) w *= Clean(lambda->GetCurrentProbability());
  return w;
}

void VYN_hybridSampleNode::InitAllNULLMessages() {
  CleanUp();
  // Every slot starts as a null message. InitAllMessages fills the ones a node of its kind and
  // evidence uses.
  lambdaFromChildren.resize(static_cast<std::size_t>(numChildren));
  lambdaFromChildrenNext.resize(static_cast<std::size_t>(numChildren));
  piFromParents.resize(static_cast<std::size_t>(numParents));
  piFromParentsNext.resize(static_cast<std::size_t>(numParents));
  // The element lookup survives the messages.
  coordinates.clear();
  for (int k = 0; k < numDiscreteParents; ++k) {
    coordinates.push_back(parentNodes[static_cast<std::size_t>(k)]->GetCurrentStatePointer());
  }
  // The last coordinate points at zero, which fixes the node's own dimension at 0. GetIndex
  // therefore picks the element of the discrete parents' configuration.
  coordinates.push_back(&zero);
}

void VYN_hybridSampleNode::InitAllMessages() {
  InitAllNULLMessages();
  // An observed node gets no lambda, no lambda messages from children, and no belief; its slots
  // stay null.
  if (!IsObserved()) {
    const bool selective = (net->GetFlags() & VYN_SNET_SELECTIVE) != 0;
    // In selective mode, only an ancestor of evidence keeps lambda slots for its children; without
    // selective mode every unobserved node does.
    if (Has(VYN_SNODE_EVIDENCE_ANCESTOR) || !selective) {
      for (int e = 0; e < numChildren; ++e) {
        lambdaFromChildren[static_cast<std::size_t>(e)] = MakeMessage(true, false);
        lambdaFromChildrenNext[static_cast<std::size_t>(e)] = MakeMessage(true, false);
      }
    }
    lambda = MakeMessage(true, false);
    lambdaNext = MakeMessage(true, false);
    belief = MakeMessage(true, false);
  }
  for (int k = 0; k < numParents; ++k) {
    VYN_hybridSampleNode* p = parentNodes[static_cast<std::size_t>(k)];
    // Each pi message is made by the parent itself, uniform and carrying the parent's evidence
    // when the parent is observed, so it matches the parent's kind.
    piFromParents[static_cast<std::size_t>(k)] = p->MakeMessage(true, p->IsObserved());
    piFromParentsNext[static_cast<std::size_t>(k)] = p->MakeMessage(true, p->IsObserved());
  }
}

void VYN_hybridSampleNode::UpdateMessageFlags(int sender, bool fromParent) {
  // This schedules the next round after a message from sender. Slot k of lambdaToParentNext and
  // piToChildNext set to 1 means a message is sent to parent or child k.
  const int netFlags = net->GetFlags();
  const bool selective = (netFlags & VYN_SNET_SELECTIVE) != 0;
  const bool epis = (netFlags & VYN_SNET_EPIS) != 0;
  if (fromParent) {
    if (selective) {
      // In selective mode a parent's message is passed on as lambda to the other unobserved
      // parents only when this node's lambda is informative and the node is observed or an
      // ancestor of evidence.
      if (Informative(lambda.get()) && numParents > 0 && (IsObserved() || Has(VYN_SNODE_EVIDENCE_ANCESTOR))) {
        for (int k = 0; k < numParents; ++k) {
          const VYN_hybridSampleNode* p = parentNodes[static_cast<std::size_t>(k)];
          if (p->handle != sender && !p->IsObserved()) lambdaToParentNext[static_cast<std::size_t>(k)] = 1;
        }
      }
    } else {
      for (int k = 0; k < numParents; ++k) {
        if (!parentNodes[static_cast<std::size_t>(k)]->IsObserved()) {
          lambdaToParentNext[static_cast<std::size_t>(k)] = 1;
        }
      }
    }
    // An observed node sends no pi to its children after a parent's message.
    if (IsObserved()) return;
    for (int e = 0; e < numChildren; ++e) {
      const VYN_hybridSampleNode* c = childNodes[static_cast<std::size_t>(e)];
      if (!c->NeedsPiFrom(this)) continue;
      // Selective EPIS leaves out children that are neither observed nor ancestors of evidence.
      if (selective && epis && !c->Has(VYN_SNODE_EVIDENCE_ANCESTOR) && !c->IsObserved()) continue;
      piToChildNext[static_cast<std::size_t>(e)] = 1;
    }
    return;
  }
  // After a child's message, lambda goes to every unobserved parent. Pi goes to every child that
  // needs it, except that selective mode skips the sender and, under EPIS, children outside the
  // evidence's ancestry.
  for (int k = 0; k < numParents; ++k) {
    if (!parentNodes[static_cast<std::size_t>(k)]->IsObserved()) lambdaToParentNext[static_cast<std::size_t>(k)] = 1;
  }
  for (int e = 0; e < numChildren; ++e) {
    const VYN_hybridSampleNode* c = childNodes[static_cast<std::size_t>(e)];
    if (!c->NeedsPiFrom(this)) continue;
    const bool aside = epis && !c->Has(VYN_SNODE_EVIDENCE_ANCESTOR) && !c->IsObserved();
    if (selective && (c->handle == sender || aside)) continue;
    piToChildNext[static_cast<std::size_t>(e)] = 1;
  }
}

bool VYN_hybridSampleNode::NeedsPiFrom(const VYN_hybridSampleNode* parent) const {
  // An unobserved child always needs pi. An observed one needs it only while another of its
  // parents is unobserved: a child observed with parents A and B needs nothing from A once B is
  // observed.
  if (!IsObserved()) return true;
  for (const VYN_hybridSampleNode* p : parentNodes) {
    if (p != parent && !p->IsObserved()) return true;
  }
  return false;
}

void VYN_hybridSampleNode::SwitchMessageFlags() {
  // The scheduled flags become current, and the next ones are zeroed for the following round, so
  // each round sends only what the previous one scheduled.
  lambdaToParent.swap(lambdaToParentNext);
  std::fill(lambdaToParentNext.begin(), lambdaToParentNext.end(), 0);
  piToChild.swap(piToChildNext);
  std::fill(piToChildNext.begin(), piToChildNext.end(), 0);
}

void VYN_hybridSampleNode::NormalizeMessages() {
  for (auto& next : lambdaFromChildrenNext) {
    // Only dirty next messages are normalised, and they are marked updated so that SwitchMessages
    // takes them. A failed normalisation is reported to the net as out of memory.
    if (!next || !next->HasFlag(VYN_MESSAGE_DIRTY)) continue;
    if (next->NormalizeMessage() != VYN_NO_ERROR) net->NoteOutOfMemory();
    next->SetFlag(VYN_MESSAGE_UPDATED);
    // A child's new lambda makes this node's combined lambda dirty, so CalculateLambdaMessage
    // recomputes it.
    if (lambdaNext) lambdaNext->SetFlag(VYN_MESSAGE_DIRTY);
  }
  for (auto& next : piFromParentsNext) {
    if (!next || !next->HasFlag(VYN_MESSAGE_DIRTY)) continue;
    if (next->NormalizeMessage() != VYN_NO_ERROR) net->NoteOutOfMemory();
    next->SetFlag(VYN_MESSAGE_UPDATED);
  }
}

namespace {

void SwitchPair(std::unique_ptr<VYN_hybridMessage>& current, std::unique_ptr<VYN_hybridMessage>& next) {
  // Only an updated next message replaces the current one. The old current then moves into the
  // next slot and is cleared for reuse, so no message is freed between rounds.
  if (!next || !next->HasFlag(VYN_MESSAGE_UPDATED)) return;
  current.swap(next);
  if (next) next->Clear();
}

}  // namespace

void VYN_hybridSampleNode::SwitchMessages() {
  // The bound takes the shorter of the two vectors, so vectors of unequal size are walked only as
  // far as both go.
  for (std::size_t e = 0; e < lambdaFromChildren.size() && e < lambdaFromChildrenNext.size(); ++e) {
    SwitchPair(lambdaFromChildren[e], lambdaFromChildrenNext[e]);
  }
  SwitchPair(lambda, lambdaNext);
  for (std::size_t k = 0; k < piFromParents.size() && k < piFromParentsNext.size(); ++k) {
    SwitchPair(piFromParents[k], piFromParentsNext[k]);
  }
}

// Discrete

VYN_discreteSampleNode::VYN_discreteSampleNode(VYN_hybridSampleNet* owner, int nodeHandle)
    : VYN_hybridSampleNode(owner, nodeHandle), numStates(std::max(0, owner->GetAdapter()->GetStateCount(nodeHandle))) {
  int observed = -1;
  // On evidence, the current state is fixed at the observed state from the start, and the node is
  // flagged as evidence.
  if (owner->GetAdapter()->GetEvidence(nodeHandle, observed) == VYN_NO_ERROR) {
    state = evidenceState = observed;
    flags |= VYN_SNODE_EVIDENCE;
  }
  // Without its weights the node cannot be sampled: the sample network
  // refuses to build (it checks after making every node).
  if (weights.SetSize(numStates) != VYN_NO_ERROR) owner->NoteOutOfMemory();
  weights.FillWith(0.0);
}

int VYN_discreteSampleNode::GetSampleNodeType() const { return VYN_SAMPLE_NODE_DISCRETE; }

double VYN_discreteSampleNode::CalculateDistance(VYN_hybridSampleNode& other) {
  // Nodes of different kinds measure 0 apart. The comparison covers the states both of them have.
  if (other.GetSampleNodeType() != VYN_SAMPLE_NODE_DISCRETE) return 0.0;
  return DistanceOf(weights, AsDiscrete(other).weights, std::min(numStates, AsDiscrete(other).numStates));
}

int VYN_discreteSampleNode::GetCurrentState(int& out) {
  out = state;
  return VYN_NO_ERROR;
}

int* VYN_discreteSampleNode::GetCurrentStatePointer() { return &state; }

void VYN_discreteSampleNode::SetCurrentState(const int& in) { state = in; }

int VYN_discreteSampleNode::GetEvidence(int& out) const {
  out = evidenceState;
  return VYN_NO_ERROR;
}

std::unique_ptr<VYN_hybridMessage> VYN_discreteSampleNode::MakeMessage(bool uniform, bool evidence) {
  // The message is built on the node's state and count, starts uniform when asked, and carries the
  // evidence state when asked.
  auto message = std::make_unique<VYN_discreteMessage>(state, numStates, uniform);
  if (evidence) message->SetEvidence(evidenceState);
  return message;
}

double VYN_discreteSampleNode::currentWeight() {
  VYN_Helement* e = CurrentElement();
  // This is the probability of the current state under the element of the parents' current states,
  // or 0 without an element.
  return e != nullptr ? Probability(e, state) : 0.0;
}

void VYN_discreteSampleNode::InitWeight() {
  moment1 = moment2 = 0.0;
  weights.FillWith(0.0);
  // An observed node starts with weight 1 at its evidence state. An evidence state outside the
  // node's states leaves every weight at 0.
  if (IsObserved() && evidenceState >= 0 && evidenceState < numStates) weights.Subscript(evidenceState) = 1.0;
}

void VYN_discreteSampleNode::AddSample(double w) {
  // A state outside 0 to numStates − 1, such as the −1 of a node never drawn, adds nothing. The
  // moments treat the state's index as its value.
  if (state < 0 || state >= numStates) return;
  weights.Subscript(state) += w;
  moment1 += w * state;
  moment2 += w * state * state;
}

void VYN_discreteSampleNode::NormalizeWeight() { NormalizeAccumulated(weights, numStates); }

// A forward draw. Its weight is the row's sum (DrawFromRow), 0 when the row allows nothing.
double VYN_discreteSampleNode::takeSample() { return DrawFromRow(CurrentElement(), numStates, state); }

double VYN_discreteSampleNode::takeImportanceSample() {
  VYN_Helement* e = CurrentElement();
  if (e == nullptr) return 0.0;
  // An importance table exists only for a node without parents (CalculateICPT), so its row is the
  // one for the all-zero coordinates.
  if (!icpt.empty()) {
    const int row = matrix->GetIndex(coordinates.data());
    if (row >= 0) {
      // Drawn by its shares, like every row; the weight divides by the
      // drawn outcome's share.
      const double* p = &icpt[static_cast<std::size_t>(row) * static_cast<std::size_t>(numStates)];
      const double sum = VYN_RowSum(p, numStates);
      double unused = 0.0;
      // The row is drawn by its own shares. Example: row (0.5, 0.5) with element probability 0.2
      // at the drawn state 1 gives weight 0.2 · 1 / 0.5 = 0.4.
      const int drawn = VYN_WeightedDraw(p, p, numStates, sum, rGenerator.Fine().GetDouble(), unused);
      if (drawn < 0) return 0.0;  // an importance row that allows nothing
      state = drawn;
      return Ratio(Probability(e, drawn) * sum, p[drawn]);
    }
  }
  // Without a table, an observed node keeps its evidence and is weighed by its probability. An
  // unobserved node is drawn from the element alone when lambda is uninformative, otherwise from
  // the element times lambda.
  if (IsObserved()) return Probability(e, evidenceState);
  if (!Informative(lambda.get())) return DrawFromRow(e, numStates, state);
  int s = state;
  const double u = SampleFromProduct(e, lambda.get(), s);
  state = s;
  return Ratio(Probability(e, s), u);
}

double VYN_discreteSampleNode::SampleFromProduct(VYN_Helement* element, VYN_hybridMessage* message, int& out) {
  if (element == nullptr) return 0.0;
  // Without an informative message, this answers the drawn outcome's share of its row. Example:
  // row (0.2, 0.3) with state 1 drawn gives 0.3/0.5 = 0.6.
  if (!Informative(message)) {
    // The element's draw, by its row's shares: the probability of the drawn
    // outcome is its share.
    const double sum = DrawFromRow(element, numStates, out);
    return sum > 0.0 ? Probability(element, out) / sum : 0.0;
  }
  // The product buffer is a member reused between draws; a failed allocation is reported to the
  // net and draws nothing.
  try {
    product.assign(static_cast<std::size_t>(numStates), 0.0);
  } catch (const std::bad_alloc&) {
    net->NoteOutOfMemory();
    return 0.0;
  }
  double sum = 0.0;
  for (int k = 0; k < numStates; ++k) {
    const double p = Probability(element, k) * Clean(message->GetCurrentProbability(k));
    product[static_cast<std::size_t>(k)] = std::isfinite(p) ? p : 0.0;
    sum += product[static_cast<std::size_t>(k)];
  }
  // Example: element (0.2, 0.8) times message (0.5, 0.125) gives 0.1 and 0.1, which normalise to
  // 0.5 each. A product summing to 0 becomes uniform over all states.
  for (double& p : product) p = sum > 0.0 ? p / sum : 1.0 / numStates;
  const int drawn = VYN_CumulativeDraw(product.data(), numStates, rGenerator.Fine().GetDouble());
  if (drawn < 0) return 0.0;
  out = drawn;
  // Answers the drawn state's probability under the normalised product, which DrawWithLambda and
  // takeImportanceSample divide by.
  return product[static_cast<std::size_t>(drawn)];
}

int VYN_discreteSampleNode::WriteWeightsBack(VYN_node* node) {
  // The node is checked only for null; the weights go to the adapter under the node's handle.
  if (node == nullptr) return VYN_OUT_OF_RANGE;
  VYN_doubleArray out;
  int res = out.SetSize(numStates);
  if (res != VYN_NO_ERROR) return res;
  out.FillWith(0.0);
  if (IsObserved()) {
    if (evidenceState >= 0 && evidenceState < numStates) out.Subscript(evidenceState) = 1.0;
  } else {
    // An unobserved node needs a positive, finite weight sum, or it answers VYN_NO_USEFUL_SAMPLES.
    // The weights are copied as they stand, normalised only if NormalizeWeight ran.
    if (!Weighted(SumOf(weights, numStates))) return VYN_NO_USEFUL_SAMPLES;
    for (int k = 0; k < numStates; ++k) out.Subscript(k) = weights.Subscript(k);
  }
  return net->GetAdapter()->WriteWeightsBack(handle, out);
}

int VYN_discreteSampleNode::WriteBeliefsBack(VYN_node* node) {
  if (node == nullptr) return VYN_OUT_OF_RANGE;
  const auto* message = dynamic_cast<const VYN_discreteMessage*>(belief.get());
  // Observed nodes, and nodes without a discrete belief message, answer VYN_NO_ERROR and write
  // nothing.
  if (IsObserved() || message == nullptr) return VYN_NO_ERROR;
  VYN_doubleArray out;
  int res = out.SetSize(message->GetCount());
  if (res != VYN_NO_ERROR) return res;
  const std::vector<double>& p = message->GetProbabilities();
  for (int k = 0; k < message->GetCount(); ++k) out.Subscript(k) = p[static_cast<std::size_t>(k)];
  return net->GetAdapter()->WriteWeightsBack(handle, out);
}

void VYN_discreteSampleNode::CalculateICPT() {
  icpt.clear();
  // Only a node without parents, with a matrix and an informative lambda, gets a table; every
  // other node draws without one.
  if (numParents > 0 || matrix == nullptr || !Informative(lambda.get())) return;
  std::vector<double> table;
  try {
    table.assign(static_cast<std::size_t>(matrix->GetSize()) * static_cast<std::size_t>(numStates), 0.0);
  } catch (const std::bad_alloc&) {
    net->NoteOutOfMemory();
    return;
  }
  for (int i = 0; i < matrix->GetSize(); ++i) {
    VYN_Helement* e = matrix->GetElement(i);
    double* row = &table[static_cast<std::size_t>(i) * static_cast<std::size_t>(numStates)];
    double sum = 0.0;
    for (int k = 0; k < numStates; ++k) {
      // Example: element (0.2, 0.8) and lambda (1, 0.25) give 0.2 and 0.2, which normalise to a
      // row of (0.5, 0.5).
      row[k] = e != nullptr ? Probability(e, k) * Clean(lambda->GetCurrentProbability(k)) : 0.0;
      sum += row[k];
    }
    // A row that lambda leaves nothing of gives no table: the draws then
    // come from the element and lambda.
    if (!(sum > 0.0) || !std::isfinite(sum)) return;
    for (int k = 0; k < numStates; ++k) row[k] /= sum;
  }
  icpt.swap(table);
}

void VYN_discreteSampleNode::CalculateBelief() {
  // A node without parents gets its belief exactly: element times lambda, unnormalised, written
  // over the weights. Its moments stay untouched.
  if (numParents == 0) {
    VYN_Helement* e = CurrentElement();
    for (int k = 0; k < numStates; ++k) {
      double w = e != nullptr ? Probability(e, k) : 0.0;
      if (Informative(lambda.get())) w *= Clean(lambda->GetCurrentProbability(k));
      weights.Subscript(k) = w;
    }
    return;
  }
  // With parents, the belief is the weighted draws of DrawBeliefs.
  DrawBeliefs([this](double w) { AddSample(w); });
}

void VYN_discreteSampleNode::CalculateLambdaMessage() {
  // Nothing is recomputed unless a child's new lambda made lambdaNext dirty (NormalizeMessages).
  if (!lambdaNext || !lambdaNext->HasFlag(VYN_MESSAGE_DIRTY)) return;
  lambdaNext->Clear();
  for (int a = 0; a < numStates; ++a) {
    double entry = 1.0;
    for (std::size_t e = 0; e < lambdaFromChildrenNext.size(); ++e) {
      VYN_hybridMessage* next = lambdaFromChildrenNext[e].get();
      if (next == nullptr || next->HasFlag(VYN_MESSAGE_UNIFORM)) continue;
      // Each child's newest message counts: its updated next one, else its current one. A missing
      // or uniform next slot is skipped.
      VYN_hybridMessage* from = next->HasFlag(VYN_MESSAGE_UPDATED) ? next : lambdaFromChildren[e].get();
      if (from != nullptr) entry *= from->GetCurrentProbability(a);
    }
    // Example: children giving (0.5, 0.5) and (0.2, 0.8) yield 0.1 and 0.4, which normalise to
    // (0.2, 0.8).
    lambdaNext->AddSample(a, entry);
  }
  lambdaNext->NormalizeMessage();
  lambdaNext->SetFlag(VYN_MESSAGE_UPDATED);
}

// Continuous

VYN_continuousSampleNode::VYN_continuousSampleNode(VYN_hybridSampleNet* owner, int nodeHandle)
    : VYN_hybridSampleNode(owner, nodeHandle) {
  HBNSamplingAdapter& adapter = *owner->GetAdapter();
  // The bounds are taken as the adapter gives them; their answers are not checked.
  adapter.GetLowerBound(nodeHandle, lowerBound);
  adapter.GetUpperBound(nodeHandle, upperBound);
  double observed = 0.0;
  if (adapter.GetEvidence(nodeHandle, observed) == VYN_NO_ERROR) {
    evidenceValue = observed;
    flags |= VYN_SNODE_EVIDENCE;
  }
  // value starts at evidenceValue whether or not the node is observed.
  value = evidenceValue;
  // Without its histogram the node cannot be sampled: the sample network
  // refuses to build (it checks after making every node).
  if (histogram.SetSize(VYN_HISTOGRAM_BINS) != VYN_NO_ERROR) owner->NoteOutOfMemory();
  histogram.FillWith(0.0);
}

int VYN_continuousSampleNode::GetSampleNodeType() const { return VYN_SAMPLE_NODE_CONTINUOUS; }

double VYN_continuousSampleNode::CalculateDistance(VYN_hybridSampleNode& other) {
  if (other.GetSampleNodeType() != VYN_SAMPLE_NODE_CONTINUOUS) return 0.0;
  // Both histograms have VYN_HISTOGRAM_BINS bins over each node's own bounds.
  return DistanceOf(histogram, AsContinuous(other).histogram, VYN_HISTOGRAM_BINS);
}

int VYN_continuousSampleNode::GetCurrentState(double& out) {
  out = value;
  return VYN_NO_ERROR;
}

void VYN_continuousSampleNode::SetCurrentState(const double& in) { value = in; }

int VYN_continuousSampleNode::GetEvidence(double& out) const {
  out = evidenceValue;
  return VYN_NO_ERROR;
}

std::unique_ptr<VYN_hybridMessage> VYN_continuousSampleNode::MakeMessage(bool uniform, bool evidence) {
  // Continuous messages take the node's bounds and the net's component count, EM tolerance and
  // regulariser, so that their mixtures fit within the same range.
  auto message = std::make_unique<VYN_continuousMessage>(value, lowerBound, upperBound, uniform, net->components,
                                                         net->emTolerance, net->regulariser);
  if (evidence) message->SetEvidence(evidenceValue);
  return message;
}

int VYN_continuousSampleNode::BinOf(double x) const {
  // This is the bin of x among equal bins from lowerBound to upperBound.
  const double t = (x - lowerBound) * VYN_HISTOGRAM_BINS / (upperBound - lowerBound);
  // A value below lowerBound, a NaN, or 0/0 from equal bounds at x = lowerBound falls into bin 0.
  // A value at or above upperBound falls into the last bin.
  if (!(t >= 0.0)) return 0;
  if (t >= VYN_HISTOGRAM_BINS) return VYN_HISTOGRAM_BINS - 1;
  return static_cast<int>(t);
}

double VYN_continuousSampleNode::currentWeight() {
  VYN_Helement* e = CurrentElement();
  // This is the element's density at the current value, or 1 for an equation element at its own
  // value.
  return e != nullptr ? Density(e, value) : 0.0;
}

void VYN_continuousSampleNode::InitWeight() {
  moment1 = moment2 = 0.0;
  ClearSamples();
  histogram.FillWith(0.0);
  // Room for the samples of a run (up to a million; beyond, they grow as
  // they come).
  const int n = net->GetAdapter()->GetNumberOfSamples();
  // A failed reservation is reported to the net; the samples then grow one by one.
  try {
    samples.reserve(static_cast<std::size_t>(std::min(std::max(n, 0), 1 << 20)));
  } catch (const std::bad_alloc&) {
    net->NoteOutOfMemory();
  }
}

void VYN_continuousSampleNode::ClearSamples() {
  samples.clear();
  sampleCount = 0;
}

void VYN_continuousSampleNode::AddSample(double w) {
  // On a failed append this sample counts nowhere, so samples, histogram and moments stay
  // consistent with each other.
  try {
    samples.emplace_back(value, w);
  } catch (const std::bad_alloc&) {
    net->NoteOutOfMemory();
    return;
  }
  ++sampleCount;
  histogram.Subscript(BinOf(value)) += w;
  moment1 += w * value;
  moment2 += w * value * value;
}

void VYN_continuousSampleNode::NormalizeWeight() { NormalizeAccumulated(histogram, VYN_HISTOGRAM_BINS); }

// A forward draw of weight 1. It has no range check, unlike the importance draws.
double VYN_continuousSampleNode::takeSample() {
  VYN_Helement* e = CurrentElement();
  double x = value;
  if (e == nullptr || DrawValue(e, x) != VYN_NO_ERROR) return 0.0;
  value = x;
  return 1.0;
}

template <class Draw>
bool VYN_continuousSampleNode::DrawInRange(Draw draw) {
  // value starts below the range, so a draw that fails to set it cannot pass as in range.
  value = lowerBound - 1.0;
  // Up to VYN_IMPORTANCE_DRAW_LIMIT tries. A draw that reports failure ends the attempt at once,
  // and both cases answer false.
  for (int i = 0; i < VYN_IMPORTANCE_DRAW_LIMIT; ++i) {
    if (!draw()) return false;
    if (InRange(value)) return true;
  }
  return false;
}

double VYN_continuousSampleNode::takeImportanceSample() {
  VYN_Helement* e = CurrentElement();
  if (e == nullptr) return 0.0;
  if (!icpt.empty()) {
    const int cell = matrix->GetIndex(coordinates.data());
    // A cell without a drawable component, which CalculateICPT leaves for an element without a
    // usable product, falls back to the draws below.
    if (cell >= 0 && HasComponents(icpt[static_cast<std::size_t>(cell)])) {
      VYN_mixGaussian& m = icpt[static_cast<std::size_t>(cell)];
      if (!DrawInRange([&] {
            value = m.sample();
            return true;
          })) {
        return 0.0;
      }
      // The weight is the element's density over the mixture's draw probability at the in-range
      // value.
      return Ratio(Density(e, value), m.GetDrawProbability(value));
    }
  }
  if (IsObserved()) return Density(e, evidenceValue);
  // An equation element is evaluated once, with weight 1 in range and 0 outside it.
  if (IsEquation(e)) {
    double x = value;
    if (e->Evaluate(x) != VYN_NO_ERROR) return 0.0;
    value = x;
    return InRange(value) ? 1.0 : 0.0;
  }
  if (!Informative(lambda.get())) {
    // With an uninformative lambda, the draw comes from the element alone, repeated until it falls
    // in range, with weight 1.
    return DrawInRange([&] { return DrawValue(e, value) == VYN_NO_ERROR; }) ? 1.0 : 0.0;
  }
  double u = 0.0;
  if (!DrawInRange([&] {
        u = SampleFromProduct(e, lambda.get(), value);
        return true;
      })) {
    return 0.0;
  }
  return Ratio(Density(e, value), u);
}

// Multiplies the element's Gaussian approximation with the lambda mixture's components of weight
// above 1e-6, after estimating the mixture when it is dirty. It draws from that product, bounded
// to the node's range, and answers the draw's probability.
double VYN_continuousSampleNode::SampleFromProduct(VYN_Helement* element, VYN_hybridMessage* message, double& out) {
  if (element == nullptr) return 0.0;
  auto* continuous = dynamic_cast<VYN_continuousMessage*>(message);
  double mean = 0.0;
  double variance = 0.0;
  bool fromProduct = false;
  if (Informative(message) && continuous != nullptr && Gaussian(element, mean, variance) == VYN_NO_ERROR) {
    if (continuous->HasFlag(VYN_MESSAGE_DIRTY) && continuous->EstimateMG() != VYN_NO_ERROR) net->NoteOutOfMemory();
    try {
      fromProduct = ProductOf(mean, variance, continuous->GetMixture(), AboveSampleLimit, product);
    } catch (const std::bad_alloc&) {
      net->NoteOutOfMemory();
      fromProduct = false;
    }
  }
  // With a non-continuous or uninformative message, a failed approximation, or no component left,
  // the element's own draw is taken, and its density is answered.
  if (!fromProduct) {
    // Nothing usable of the message: the element alone.
    double x = out;
    if (DrawValue(element, x) != VYN_NO_ERROR) return 0.0;
    out = x;
    return Density(element, x);
  }
  product.lowerBound = lowerBound;
  product.upperBound = upperBound;
  out = product.sample();
  return product.GetDrawProbability(out);
}

int VYN_continuousSampleNode::WriteWeightsBack(VYN_node* node) {
  // Only a node whose value is continuous can take the weights; anything else answers
  // VYN_OUT_OF_RANGE.
  auto* target = node != nullptr ? dynamic_cast<VYN_valcontinuous*>(node->Value()) : nullptr;
  if (target == nullptr) return VYN_OUT_OF_RANGE;
  if (IsObserved()) {
    // Evidence that pre-propagation derived reaches the value as such.
    if ((target->GetValueFlags() & VYN_VALUE_EVIDENCE) == 0) target->SetPropagatedEvidence(evidenceValue);
    target->SetValueFlag(VYN_VALUE_VALID);
    return VYN_NO_ERROR;
  }
  // An unobserved node needs a positive, finite histogram sum. The raw weighted samples, not the
  // histogram, go to the adapter.
  if (!Weighted(SumOf(histogram, VYN_HISTOGRAM_BINS))) return VYN_NO_USEFUL_SAMPLES;
  int res = net->GetAdapter()->WriteWeightsBack(handle, samples);
  if (res != VYN_NO_ERROR) return res;
  target->SetValueFlag(VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}

int VYN_continuousSampleNode::WriteBeliefsBack(VYN_node* node) {
  auto* target = node != nullptr ? dynamic_cast<VYN_valcontinuous*>(node->Value()) : nullptr;
  if (target == nullptr) return VYN_OUT_OF_RANGE;
  const auto* message = dynamic_cast<const VYN_continuousMessage*>(belief.get());
  // Observed nodes, and nodes without a continuous belief message, answer VYN_NO_ERROR and write
  // nothing.
  if (IsObserved() || message == nullptr) return VYN_NO_ERROR;
  int res = target->SetSamples(message->GetSamples());
  if (res != VYN_NO_ERROR) return res;
  try {
    // The belief's samples are written first. A failed posterior copy answers VYN_OUT_OF_MEMORY
    // with the samples already set.
    target->SetPosterior(message->GetMixture());
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  return VYN_NO_ERROR;
}

void VYN_continuousSampleNode::CalculateICPT() {
  icpt.clear();
  // No table is built for an empty matrix, for equation elements (judged by the first element),
  // for an uninformative lambda, or for a node with continuous parents (numParents above
  // numDiscreteParents).
  if (matrix == nullptr || matrix->GetSize() == 0 || IsEquation(matrix->GetElement(0))) return;
  if (!Informative(lambda.get()) || numParents > numDiscreteParents) return;
  auto* message = dynamic_cast<VYN_continuousMessage*>(lambda.get());
  if (message == nullptr) return;
  if (message->HasFlag(VYN_MESSAGE_DIRTY) && message->EstimateMG() != VYN_NO_ERROR) net->NoteOutOfMemory();
  const VYN_mixGaussian& l = message->GetMixture();
  std::vector<VYN_mixGaussian> table;
  try {
    // Each cell holds one mixture over the node's range. Components enter with weight at least
    // 1e-7 (AtTableLimit).
    table.assign(static_cast<std::size_t>(matrix->GetSize()),
                 VYN_mixGaussian(lowerBound, upperBound, 0, net->emTolerance, net->regulariser));
    for (int i = 0; i < matrix->GetSize(); ++i) {
      VYN_Helement* e = matrix->GetElement(i);
      VYN_mixGaussian& m = table[static_cast<std::size_t>(i)];
      double mean = 0.0;
      double variance = 0.0;
      // An element without a usable product keeps an empty mixture: its
      // draws come from the element.
      if (e == nullptr || Gaussian(e, mean, variance) != VYN_NO_ERROR ||
          !ProductOf(mean, variance, l, AtTableLimit, m)) {
        m.numComponents = 0;
        m.components.clear();
      }
    }
  } catch (const std::bad_alloc&) {
    net->NoteOutOfMemory();
    return;
  }
  icpt.swap(table);
}

void VYN_continuousSampleNode::CalculateBelief() {
  // The weighted draws themselves are the belief (as the samplers' are):
  // bins would blur it by their width.
  DrawBeliefs([this](double w) { AddSample(w); });
}

void VYN_continuousSampleNode::CalculateLambdaMessage() {
  // Nothing is recomputed unless a child's new lambda made lambdaNext dirty.
  if (!lambdaNext || !lambdaNext->HasFlag(VYN_MESSAGE_DIRTY)) return;
  lambdaNext->Clear();
  mixtures.clear();
  for (std::size_t e = 0; e < lambdaFromChildrenNext.size(); ++e) {
    VYN_hybridMessage* next = lambdaFromChildrenNext[e].get();
    if (next == nullptr || next->HasFlag(VYN_MESSAGE_UNIFORM)) continue;
    VYN_hybridMessage* from = next->HasFlag(VYN_MESSAGE_UPDATED) ? next : lambdaFromChildren[e].get();
    auto* continuous = dynamic_cast<VYN_continuousMessage*>(from);
    if (continuous == nullptr) continue;
    try {
      // These pointers into the children's messages are used only within this call; the list is
      // rebuilt each time.
      mixtures.push_back(&continuous->Mixture());
    } catch (const std::bad_alloc&) {
      net->NoteOutOfMemory();
      return;
    }
  }
  // No informative child leaves lambda uniform, and one child's mixture is copied as it is.
  // Several are combined by MessageDraws weighted draws from their product, with the sampler
  // chosen by productSampler (2 Gibbs, 3 naive, anything else the default), and the draws are then
  // normalised into the message.
  if (mixtures.empty()) {
    lambdaNext->SetFlag(VYN_MESSAGE_UNIFORM);
  } else if (mixtures.size() == 1) {
    if (lambdaNext->SetMG(*mixtures[0]) != VYN_NO_ERROR) net->NoteOutOfMemory();
    lambdaNext->ClearFlag(VYN_MESSAGE_UNIFORM | VYN_MESSAGE_DIRTY);
  } else {
    try {
      for (int s = 0; s < net->MessageDraws(); ++s) {
        double w = 0.0;
        double x = 0.0;
        switch (net->productSampler) {
          case 2:
            x = VYN_mixGaussian::gibbs(mixtures, w);
            break;
          case 3:
            x = VYN_mixGaussian::naive(mixtures, w);
            break;
          default:
            x = VYN_mixGaussian::sample(mixtures, w);
            break;
        }
        // A negative, NaN or infinite draw weight counts as 0, so the draw adds nothing to the
        // message.
        const double weight = w > 0.0 && std::isfinite(w) ? w : 0.0;
        if (lambdaNext->AddSample(x, weight) != VYN_NO_ERROR) net->NoteOutOfMemory();
      }
    } catch (const std::bad_alloc&) {
      net->NoteOutOfMemory();
    }
    if (lambdaNext->NormalizeMessage() != VYN_NO_ERROR) net->NoteOutOfMemory();
  }
  lambdaNext->SetFlag(VYN_MESSAGE_UPDATED);
}
