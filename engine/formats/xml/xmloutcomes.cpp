#include "formats/xml/xmloutcomes.h"

#include "foundation/idarray.h"
#include "network/nodedef.h"

namespace {

// Outcome lists up to this length are searched rather than indexed.
constexpr int kOutcomesSearched = 16;

}  // namespace

int XmlOutcomeFinder::Find(int handle, VYN_nodeDefinition* definition, const std::string& id) {
  const VYN_idArray* names = definition != nullptr ? definition->GetOutcomesNames() : nullptr;
  if (names == nullptr) return -1;
  const int count = names->NumItems();
  if (count <= kOutcomesSearched) {
    const int position = names->FindPosition(id.c_str());
    return position >= 0 ? position : -1;
  }
  Index& index = indexes[handle];
  if (index.names != names || index.count != count) {
    index.names = names;
    index.count = count;
    index.position.clear();
    index.position.reserve(static_cast<std::size_t>(count));
    // From the last, so that the first of equal identifiers stays.
    for (int i = count - 1; i >= 0; --i) {
      if (const char* name = names->Subscript(i)) index.position[name] = i;
    }
  }
  auto it = index.position.find(id);
  return it != index.position.end() ? it->second : -1;
}
