/*
 * Tracks, for one read, which node handles hold an identifier the network generated or the reader
 * repaired, so that a node the file names with that identifier can still take it. MakeWay asks
 * Holder for the current holder and then calls Move, which renames the holder, updates the map and
 * updates a name that equals the old identifier.
 */
#include "formats/text/generatedids.h"

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"

#include <string>

int VYN_generatedIds::AddNode(int type) {
  const int handle = network->AddNode(type, nullptr);
  const VYN_node* node = network->GetNode(handle);
  // Recorded only when the network accepted the node; a refused, negative handle is passed back
  // unchanged and is never tracked.
  if (handle >= 0 && node != nullptr) generated[handle] = node->GetId();
  return handle;
}

void VYN_generatedIds::Repaired(int handle) {
  const VYN_node* node = network->GetNode(handle);
  if (node != nullptr && node->GetId() != nullptr) generated[handle] = node->GetId();
}

int VYN_generatedIds::Holder(const char* id) const {
  if (id == nullptr) return -1;
  const int handle = network->FindNode(id);
  const auto it = generated.find(handle);
  // A handle whose node went and came back holds another identifier.
  return it != generated.end() && it->second == id ? handle : -1;
}

int VYN_generatedIds::Move(int handle) {
  VYN_node* node = network->GetNode(handle);
  // An unknown handle fails before a fresh identifier is made, so the map is left untouched.
  if (node == nullptr) return VYN_OUT_OF_RANGE;
  char fresh[32];
  int res = network->CreateUniqueNodeIdentifier(fresh, sizeof fresh);
  if (res != VYN_NO_ERROR) return res;
  // A node named by its generated identifier (as AddNode names it) is named
  // by the new one.
  const std::string old = node->GetId();
  res = node->SetId(fresh);
  if (res != VYN_NO_ERROR) return res;
  generated[handle] = fresh;
  VYN_header* header = node->Info() != nullptr ? &node->Info()->header : nullptr;
  // The name follows only when it equals the old identifier, so a label the file gave stays.
  if (header != nullptr && header->GetName() != nullptr && old == header->GetName()) header->SetName(fresh);
  return VYN_NO_ERROR;
}

int VYN_generatedIds::MakeWay(const char* id) {
  const int holder = Holder(id);
  if (holder < 0 || Move(holder) != VYN_NO_ERROR) return -1;
  return holder;
}
