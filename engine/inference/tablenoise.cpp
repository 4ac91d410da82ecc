#include "inference/tablenoise.h"

#include "definitions/cidefinition.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

namespace {

// The numbers the algorithms read of a node's definition: the weights of a
// canonical model (its CPT is derived from them, and may be too large to
// make; `canonical` is then set), else its table; null when it has none or
// holds utilities or decisions.
VYN_Dmatrix* ProbabilityTable(VYN_node& node, VYN_ciDefinition*& canonical) {
  canonical = nullptr;
  VYN_nodeDefinition* definition = node.Definition();
  if (definition == nullptr || (definition->GetType() & (VYN_TYPE_DECISION | VYN_TYPE_UTILITY)) != 0) {
    return nullptr;
  }
  if ((canonical = dynamic_cast<VYN_ciDefinition*>(definition)) != nullptr) return &canonical->GetCiWeights();
  VYN_Dmatrix* table = nullptr;
  return definition->GetDefinition(&table) == VYN_NO_ERROR ? table : nullptr;
}

// The entries of one distribution: the last dimension, the node's own
// outcomes (in canonical weights, a row), varies fastest.
int RunLength(const VYN_Dmatrix& table) {
  const int size = table.GetSize();
  const int dims = table.GetNumberOfDimensions();
  const int run = dims > 0 ? table.GetSizeOfDimension(dims - 1) : size;
  return run >= 1 && size % run == 0 ? run : size;
}

}  // namespace

VYN_tableNoise::~VYN_tableNoise() {
  for (auto it = changed.rbegin(); it != changed.rend(); ++it) it->table->Subscript(it->index) = it->value;
  for (VYN_ciDefinition* ci : rederived) ci->MarkCptOutOfDate();
}

int VYN_tableNoise::Check(VYN_network& net) {
  improper.clear();
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_node* node = net.GetNode(h);
    VYN_ciDefinition* canonical = nullptr;
    VYN_Dmatrix* table = node != nullptr ? ProbabilityTable(*node, canonical) : nullptr;
    if (table == nullptr) continue;
    const std::size_t before = changed.size();
    VYN_doubleArray& items = table->GetItems();
    const int size = items.GetSize();
    const int run = RunLength(*table);
    bool proper = true;
    for (int start = 0; start < size; start += run) {
      bool noise = false;
      double sum = 0.0;  // of the entries that are not noise
      for (int i = start; i < start + run; ++i) {
        const double x = items.Subscript(i);
        if (x >= 0.0 && x <= std::numeric_limits<double>::max()) {
          sum += x;
          continue;
        }
        if (!VYN_IsTableNoise(x)) {
          const std::string message = std::string("The table of node [") + node->GetId() +
                                      "] holds NaN, an infinity or a negative number: beliefs cannot be computed";
          return ErrorH.LogError(VYN_INVALID_VALUE, message.c_str());
        }
        noise = true;
      }
      // A distribution whose sum passes the largest double has no weight
      // that the algorithms can compute with: refused rather than read as
      // impossible or as some other weight.
      if (sum > std::numeric_limits<double>::max()) {
        const std::string message =
            std::string("The sum of a column of node [") + node->GetId() + "] is too large: beliefs cannot be computed";
        return ErrorH.LogError(VYN_INVALID_VALUE, message.c_str());
      }
      // A distribution with noise is divided by its sum below: only one
      // without a positive sum stays improper.
      const bool nearOne = sum >= VYN_SUM_LOW && sum <= VYN_SUM_HIGH;
      if (!(noise ? sum > 0.0 : nearOne)) proper = false;
      // So is one that sums to 1 only up to the rounding of its stored
      // decimals: the product of such sums would drift from 1 with the size
      // of the network. A sum within the rounding of its own addition is
      // left as it is.
      const bool drift = !noise && nearOne && std::fabs(sum - 1.0) > run * std::numeric_limits<double>::epsilon();
      if (!noise && !drift) continue;
      for (int i = start; i < start + run; ++i) {
        double& x = items.Subscript(i);
        changed.push_back({table, i, x});
        if (VYN_IsTableNoise(x)) x = 0.0;
      }
      if (!(sum > 0.0) || sum == 1.0) continue;
      for (int i = start; i < start + run; ++i) items.Subscript(i) /= sum;
    }
    // A controlled node's table is not read: it weighs nothing.
    const bool controlled = node->Value() != nullptr && (node->Value()->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
    if (!proper && !controlled) improper.push_back(h);
    if (canonical != nullptr && changed.size() != before) {
      rederived.push_back(canonical);
      canonical->MarkCptOutOfDate();
    }
  }
  return VYN_NO_ERROR;
}
