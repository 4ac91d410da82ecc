#include "inference/tablenoise.h"

#include "definitions/cidefinition.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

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

}  // namespace

VYN_tableNoise::~VYN_tableNoise() {
  for (auto it = zeroed.rbegin(); it != zeroed.rend(); ++it) it->table->Subscript(it->index) = it->stored;
  for (VYN_ciDefinition* ci : rederived) ci->MarkCptOutOfDate();
}

int VYN_tableNoise::Check(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_node* node = net.GetNode(h);
    VYN_ciDefinition* canonical = nullptr;
    VYN_Dmatrix* table = node != nullptr ? ProbabilityTable(*node, canonical) : nullptr;
    if (table == nullptr) continue;
    const std::size_t before = zeroed.size();
    VYN_doubleArray& items = table->GetItems();
    const int size = items.GetSize();
    for (int i = 0; i < size; ++i) {
      double& x = items.Subscript(i);
      if (x >= 0.0 && x <= std::numeric_limits<double>::max()) continue;
      if (!(x >= -VYN_TABLE_NOISE && x < 0.0)) {
        const std::string message = std::string("The table of node [") + node->GetId() +
                                    "] holds NaN, an infinity or a negative number: beliefs cannot be computed";
        return ErrorH.LogError(VYN_INVALID_VALUE, message.c_str());
      }
      zeroed.push_back({table, i, x});
      x = 0.0;
    }
    if (canonical != nullptr && zeroed.size() != before) {
      rederived.push_back(canonical);
      canonical->MarkCptOutOfDate();
    }
  }
  return VYN_NO_ERROR;
}
