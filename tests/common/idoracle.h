// What the identifier operations of VYN_idArray give when they take a list
// one item at a time, each item tested against every item before it (Add,
// CreateValidId): the oracle for the operations that take a whole list at
// once, and a long list of names that need every kind of repair.
#ifndef VYN_TESTS_IDORACLE_H
#define VYN_TESTS_IDORACLE_H

#include "foundation/idarray.h"

#include <string>
#include <vector>

namespace vyntest {

// What MakeConsistent makes of the items ("<null>" a null item): each item
// where it passes the identifier test, else its repaired form, else that
// numbered from 2.
inline std::vector<std::string> ConsistentOneByOne(const std::vector<std::string>& items, bool allowBlank) {
  VYN_idArray ids(allowBlank);
  for (const std::string& s : items) {
    const char* item = s == "<null>" ? nullptr : s.c_str();
    if (ids.Add(item) == VYN_NO_ERROR) continue;
    std::string repaired = item != nullptr ? item : "";
    VYN_idArray::MakeValidIdExtra(repaired);
    if (ids.Add(repaired.c_str()) == VYN_NO_ERROR) continue;
    std::string unique;
    ids.CreateValidId(repaired.c_str(), 2, unique);
    ids.Add(unique.c_str());
  }
  std::vector<std::string> out;
  for (int i = 0; i < ids.NumItems(); ++i) out.emplace_back(ids.Subscript(i));
  return out;
}

// `count` names ("n" followed by the index, with a few kinds mixed in):
// repeats of one name, names that its numbered repeats would take, names
// with characters an identifier cannot hold (a full stop, a hyphen, a
// quote), names that those become once repaired, and the default outcome
// names.
inline std::vector<std::string> NamesNeedingRepair(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    switch (i % 7) {
      case 0:
        out.push_back("dup");
        break;
      case 1:
        out.push_back("dup" + std::to_string(i % 40 + 2));
        break;
      case 2:
        out.push_back("a.b-" + std::to_string(i % 11));
        break;
      case 3:
        out.push_back("a_b_" + std::to_string(i % 13));
        break;
      case 4:
        out.push_back("State" + std::to_string(i % 17));
        break;
      case 5:
        out.push_back("it's" + std::to_string(i % 5));
        break;
      default:
        out.push_back("n" + std::to_string(i));
        break;
    }
  }
  return out;
}

}  // namespace vyntest

#endif  // VYN_TESTS_IDORACLE_H
