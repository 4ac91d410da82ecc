// Helpers shared by tests that register node kinds of their own (the makers
// of any class are the engine's VYN_NewDefinition and its kin): the CPT's
// factories, stand-ins for kinds known only by their type id, guards that put
// a kind's old registration back, and integer arrays from a list.
#ifndef VYN_TESTS_KINDOVERRIDE_H
#define VYN_TESTS_KINDOVERRIDE_H

#include "defarrays.h"
#include "definitions/defcpt.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

namespace vyntest {

inline VYN_nodeDefinition* NewCpt(int handle, VYN_network* net) {
  return new (std::nothrow) VYN_cpt(handle, net);
}
inline VYN_nodeDefinition* CopyCpt(VYN_nodeDefinition& source) {
  return new (std::nothrow) VYN_cpt(source);
}

// A definition that is nothing but its type id, and a value that is nothing
// but its own: stand-ins for kinds a test needs only by type (a
// multi-attribute utility node, an equation node, ...).
template <int Type>
class StandInDefinition : public VYN_nodeDefinition {
 public:
  StandInDefinition(int nodeHandle, VYN_network* net) : VYN_nodeDefinition(nodeHandle, net) {}
  explicit StandInDefinition(VYN_nodeDefinition& source) : VYN_nodeDefinition(source) {}
  using VYN_nodeDefinition::operator=;
  int GetType() const override { return Type; }
  const char* GetTypeName() const override { return "STAND_IN"; }
};

template <int ValueType>
class StandInValue : public VYN_nodeValue {
 public:
  StandInValue(int nodeHandle, VYN_network* net) : VYN_nodeValue(nodeHandle, net) {}
  explicit StandInValue(VYN_nodeValue& source) : VYN_nodeValue(source) {}
  using VYN_nodeValue::operator=;
  int GetType() const override { return ValueType; }
};

template <int Type, int ValueType>
VYN_nodeKind StandInKind() {
  return {Type, ValueType, &VYN_NewDefinition<StandInDefinition<Type>>, &VYN_NewValue<StandInValue<ValueType>>,
          &VYN_CopyDefinition<StandInDefinition<Type>>, &VYN_CopyValue<StandInValue<ValueType>>};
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

// Takes a kind out of the table for one test and puts it back afterwards.
class KindRemoval {
 public:
  explicit KindRemoval(int kindType) : type(kindType) {
    const VYN_nodeKind* old = VYN_node::FindKind(type);
    if (old == nullptr) return;
    saved = std::make_unique<VYN_nodeKind>(*old);
    VYN_node::UnregisterKind(type);
  }
  ~KindRemoval() {
    if (saved != nullptr) VYN_node::RegisterKind(*saved);
  }
  KindRemoval(const KindRemoval&) = delete;
  KindRemoval& operator=(const KindRemoval&) = delete;

 private:
  int type;
  std::unique_ptr<VYN_nodeKind> saved;
};

// Registers every one of the engine's own kinds for one fixture, whatever
// other tests of the program plugged into the factories, and puts back what
// was there before.
class BuiltInKinds {
 public:
  BuiltInKinds() {
    std::size_t count = 0;
    const VYN_nodeKind* kinds = VYN_BuiltInNodeKinds(count);
    for (std::size_t i = 0; i < count; ++i) {
      overrides.push_back(std::make_unique<KindOverride>(kinds[i]));
      if (result == VYN_NO_ERROR) result = overrides.back()->result;
    }
  }
  // 0, or the first registration's failure.
  int result = VYN_NO_ERROR;

 private:
  std::vector<std::unique_ptr<KindOverride>> overrides;
};

}  // namespace vyntest

#endif  // VYN_TESTS_KINDOVERRIDE_H
