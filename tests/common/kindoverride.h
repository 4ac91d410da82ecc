// Helpers shared by tests that register node kinds of their own: factories
// of any definition and value class and of the CPT, a guard that puts a
// kind's old registration back, and integer arrays from a list.
#ifndef VYN_TESTS_KINDOVERRIDE_H
#define VYN_TESTS_KINDOVERRIDE_H

#include "definitions/defcpt.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"

#include <initializer_list>
#include <memory>
#include <new>

namespace vyntest {

// Makers of any definition and value class for a VYN_nodeKind.
template <class Definition>
VYN_nodeDefinition* NewDefinition(int handle, VYN_network* net) {
  return new (std::nothrow) Definition(handle, net);
}
template <class Definition>
VYN_nodeDefinition* CopyDefinition(VYN_nodeDefinition& source) {
  return new (std::nothrow) Definition(source);
}
template <class Value>
VYN_nodeValue* NewValue(int handle, VYN_network* net) {
  return new (std::nothrow) Value(handle, net);
}
template <class Value>
VYN_nodeValue* CopyValue(VYN_nodeValue& source) {
  return new (std::nothrow) Value(source);
}

inline VYN_nodeDefinition* NewCpt(int handle, VYN_network* net) {
  return new (std::nothrow) VYN_cpt(handle, net);
}
inline VYN_nodeDefinition* CopyCpt(VYN_nodeDefinition& source) {
  return new (std::nothrow) VYN_cpt(source);
}

// Registers a kind for one fixture and puts back what was there before.
class KindOverride {
 public:
  explicit KindOverride(const VYN_nodeKind& kind) : type(kind.type) {
    const VYN_nodeKind* old = VYN_node::FindKind(type);
    if (old != nullptr) saved = std::make_unique<VYN_nodeKind>(*old);
    result = VYN_node::RegisterKind(kind);
  }
  ~KindOverride() {
    if (saved != nullptr) {
      VYN_node::RegisterKind(*saved);
    } else {
      VYN_node::UnregisterKind(type);
    }
  }
  int result;

 private:
  int type;
  std::unique_ptr<VYN_nodeKind> saved;
};

inline VYN_intArray Ints(std::initializer_list<int> values) {
  VYN_intArray out;
  for (int v : values) out.Add(v);
  return out;
}

}  // namespace vyntest

#endif  // VYN_TESTS_KINDOVERRIDE_H
