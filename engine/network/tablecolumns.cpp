#include "network/tablecolumns.h"

#include "foundation/doublearray.h"
#include "network/nodedef.h"

int VYN_OutcomeImpossible(const VYN_Dmatrix& table, const std::vector<int>& coords) {
  const VYN_doubleArray& items = table.GetItems();
  return VYN_ScanTableBox(table, coords, [&items](int i) { return items[i] == 0.0; });
}

int VYN_OutcomeForced(const VYN_Dmatrix& table, const std::vector<int>& coords) {
  const int last = table.GetNumberOfDimensions() - 1;
  if (last < 0 || static_cast<int>(coords.size()) <= last) return VYN_OUT_OF_RANGE;
  const int outcome = coords[static_cast<std::size_t>(last)];
  const int outcomes = table.GetSizeOfDimension(last);
  if (outcome < 0 || outcome >= outcomes) return VYN_OUT_OF_RANGE;
  const VYN_doubleArray& items = table.GetItems();
  const int stride = table.GetPreProd()[last];
  return VYN_ScanTableBox(table, coords, [&](int i) {
    if (items[i] != 1.0) return false;
    const int first = i - outcome * stride;
    for (int o = 0; o < outcomes; ++o) {
      if (o != outcome && items[first + o * stride] != 0.0) return false;
    }
    return true;
  });
}

bool VYN_ColumnsAreDistributions(const VYN_Dmatrix& table) {
  const VYN_doubleArray& items = table.GetItems();
  const int size = items.GetSize();
  if (size == 0) return true;
  const int run = table.GetSizeOfDimension(table.GetNumberOfDimensions() - 1);
  if (run < 1) return false;
  for (int start = 0; start < size; start += run) {
    double sum = 0.0;
    for (int i = start; i < start + run && i < size; ++i) {
      const double p = items.Subscript(i);
      if (VYN_IsTableNoise(p)) continue;
      if (!(p >= 0.0)) return false;  // also not a number
      sum += p;
    }
    if (!(sum >= VYN_SUM_LOW && sum <= VYN_SUM_HIGH)) return false;
  }
  return true;
}

bool VYN_TableWeighsParents(VYN_nodeDefinition& definition) {
  constexpr int kOther = VYN_TYPE_DECISION | VYN_TYPE_UTILITY | VYN_TYPE_CONTINUOUS;
  const int type = definition.GetType();
  if ((type & VYN_TYPE_DISCRETE) == 0 || (type & kOther) != 0) return false;
  const VYN_Dmatrix* table = definition.ColumnsTable();
  return table != nullptr && !VYN_ColumnsAreDistributions(*table);
}
