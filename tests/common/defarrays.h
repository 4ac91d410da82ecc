// Helpers shared by the definition tests: arrays and matrices from lists, and
// a definition's items, table data, shape and outcome names as plain vectors.
#ifndef VYN_TESTS_DEFARRAYS_H
#define VYN_TESTS_DEFARRAYS_H

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/nodedef.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace vyntest {

inline VYN_intArray Ints(std::initializer_list<int> items) {
  VYN_intArray out;
  for (int v : items) out.Add(v);
  return out;
}

inline VYN_stringArray Texts(std::initializer_list<const char*> items) {
  VYN_stringArray out;
  for (const char* v : items) out.Add(v);
  return out;
}

// Both views hold the items: the size and the item count are the list's length.
inline VYN_doubleArray Doubles(const std::vector<double>& items) {
  VYN_doubleArray out;
  out.SetSize(static_cast<int>(items.size()));
  for (double v : items) out.Add(v);
  return out;
}

inline std::vector<double> Items(const VYN_doubleArray& a) {
  std::vector<double> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a.Subscript(i));
  return out;
}

inline std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a.Subscript(i));
  return out;
}

inline std::vector<double> Data(const VYN_Dmatrix& m) {
  std::vector<double> out;
  for (int i = 0; i < m.GetSize(); ++i) out.push_back(m.GetItems().Subscript(i));
  return out;
}

// The sizes of a matrix's dimensions.
inline std::vector<int> Dims(const VYN_Dmatrix& m) {
  std::vector<int> out;
  for (int d = 0; d < m.GetNumberOfDimensions(); ++d) out.push_back(m.GetSizeOfDimension(d));
  return out;
}

// A matrix of the sizes holding data in storage order (the last dimension
// fastest).
inline VYN_Dmatrix Matrix(const std::vector<int>& sizes, const std::vector<double>& data) {
  VYN_Dmatrix m;
  m.Setup(sizes.data(), static_cast<int>(sizes.size()));
  for (size_t i = 0; i < data.size() && i < static_cast<size_t>(m.GetSize()); ++i) {
    m.GetItems().Subscript(static_cast<int>(i)) = data[i];
  }
  return m;
}

inline std::vector<std::string> Names(VYN_nodeDefinition& def) {
  std::vector<std::string> out;
  VYN_idArray* ids = def.GetOutcomesNames();
  for (int i = 0; ids != nullptr && i < ids->NumItems(); ++i) out.push_back(ids->Subscript(i));
  return out;
}

}  // namespace vyntest

#endif  // VYN_TESTS_DEFARRAYS_H
