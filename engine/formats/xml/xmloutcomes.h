#ifndef VYN_FORMATS_XML_XMLOUTCOMES_H
#define VYN_FORMATS_XML_XMLOUTCOMES_H

#include <string>
#include <unordered_map>

class VYN_idArray;
class VYN_nodeDefinition;

// Finds a node's outcome by its identifier for the XML loaders, which name
// outcomes in case evidence and in the layout's states: a list of up to 16
// identifiers is searched, a longer one is indexed the first time a node is
// asked for, so that naming every outcome of a node takes time in
// proportion to their number. The index of a node whose list has changed
// since (another list, or another count) is made again. Serves one load.
class XmlOutcomeFinder {
 public:
  // The position of `id` among the outcome identifiers of node `handle`,
  // whose definition is given; -1 when it has none of that identifier, or
  // no outcome identifiers at all.
  int Find(int handle, VYN_nodeDefinition* definition, const std::string& id);

 private:
  struct Index {
    const VYN_idArray* names = nullptr;
    int count = 0;
    std::unordered_map<std::string, int> position;
  };
  std::unordered_map<int, Index> indexes;
};

#endif
