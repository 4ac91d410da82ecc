#ifndef VYN_FORMATS_TEXT_GENERATEDIDS_H
#define VYN_FORMATS_TEXT_GENERATEDIDS_H

#include <string>
#include <unordered_map>

class VYN_network;

// The nodes of one read whose identifiers the network generated ("Node<n>",
// for a name in the file that is no identifier) or the reader repaired. A file may give a later
// node such an identifier as its own: that node has the better claim to it,
// so the node holding it moves to another generated identifier first and
// every node keeps the identifier its file gives it. The network is not
// owned.
class VYN_generatedIds {
 public:
  explicit VYN_generatedIds(VYN_network* net) : network(net) {}

  // Makes a node of definition type `type` whose identifier the network
  // generates; its handle, or AddNode's refusal.
  int AddNode(int type);
  // The node took an identifier of the file: it holds no generated one.
  void Named(int handle) { generated.erase(handle); }
  // The node took an identifier made valid from the file's text (`@ad`
  // made `xad`): as a generated one, it gives way to a later node that the
  // file names so.
  void Repaired(int handle);
  // The node of this read that holds `id` as its generated identifier, or -1.
  int Holder(const char* id) const;
  // Moves the holder of a generated identifier to the first free "Node<n>"
  // (its name too where it is the old identifier); 0, or SetId's refusal
  // (the node keeps its identifier).
  int Move(int handle);
  // Holder, then Move: before a node of the file takes `id`. The handle of
  // the node moved, or -1 when no node of this read held `id`.
  int MakeWay(const char* id);

 private:
  VYN_network* network;
  // Each such node's handle with the identifier generated for it.
  std::unordered_map<int, std::string> generated;
};

#endif  // VYN_FORMATS_TEXT_GENERATEDIDS_H
