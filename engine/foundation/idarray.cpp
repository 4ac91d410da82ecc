#include "foundation/idarray.h"

#include "foundation/errorstrings.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// ASCII only, whatever the locale: no byte above 127 is a letter or digit.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsIdChar(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

VYN_idArray::VYN_idArray(bool blank) : VYN_stringArray(), allowBlank(blank) {}

VYN_idArray::VYN_idArray(int n, int step, bool blank)
    : VYN_stringArray(n, step), allowBlank(blank) {}

VYN_idArray::VYN_idArray(const VYN_idArray& src)
    : VYN_stringArray(src), allowBlank(src.allowBlank) {}

bool VYN_idArray::IsValidIdentifier(const char* s) {
  if (s == nullptr || !IsAsciiLetter(s[0])) return false;
  for (const char* p = s + 1; *p != '\0'; p++) {
    if (!IsIdChar(*p)) return false;
  }
  return true;
}

int VYN_idArray::ValidId(const char* s) const { return ValidId(s, -1); }

int VYN_idArray::ValidId(const char* s, int except) const {
  if (s == nullptr) return false;
  if (s[0] == '\0') return allowBlank;
  if (!IsValidIdentifier(s)) return false;
  if (!IsReady()) return true;
  for (int i = 0; i < numitems; i++) {
    if (i != except && items[i] != nullptr && std::strcmp(items[i], s) == 0) return false;
  }
  return true;
}

int VYN_idArray::SetString(int index, const char* s) {
  if (!ValidId(s, index)) return VYN_OUT_OF_RANGE;
  return VYN_stringArray::SetString(index, s);
}

int VYN_idArray::Add(const char* s) {
  if (!ValidId(s)) return VYN_OUT_OF_RANGE;
  return VYN_stringArray::Add(s);
}

int VYN_idArray::Insert(int index, const char* s) {
  if (!ValidId(s)) return VYN_OUT_OF_RANGE;
  return VYN_stringArray::Insert(index, s);
}

int VYN_idArray::AddBlank() { return VYN_stringArray::Insert(numitems, ""); }

int VYN_idArray::operator=(const VYN_stringArray& src) { return VYN_stringArray::operator=(src); }

int VYN_idArray::operator=(const VYN_idArray& src) { return VYN_stringArray::operator=(src); }

void VYN_idArray::Swap(VYN_idArray& other) noexcept {
  VYN_stringArray::Swap(other);
  std::swap(allowBlank, other.allowBlank);
}

int VYN_idArray::MakeValidId(char* s) {
  if (s == nullptr || s[0] == '\0') return VYN_OUT_OF_RANGE;
  if (!IsAsciiLetter(s[0])) s[0] = 'x';
  for (char* p = s + 1; *p != '\0'; p++) {
    if (!IsIdChar(*p)) *p = '_';
  }
  return VYN_NO_ERROR;
}

int VYN_idArray::MakeValidIdExtra(std::string& s) {
  if (s.empty()) return VYN_OUT_OF_RANGE;
  if (!IsAsciiLetter(s[0])) s.insert(s.begin(), 'x');
  for (size_t i = 1; i < s.size(); i++) {
    if (!IsIdChar(s[i])) s[i] = '_';
  }
  return VYN_NO_ERROR;
}

int VYN_idArray::MakeValidIdExtra(char* s, int bufSize) {
  if (s == nullptr || bufSize < 2) return VYN_OUT_OF_RANGE;
  size_t cap = static_cast<size_t>(bufSize) - 1;
  std::string repaired(s, strnlen(s, cap));
  int res = MakeValidIdExtra(repaired);
  if (res != VYN_NO_ERROR) return res;
  // Cutting a valid identifier at its end keeps it valid.
  if (repaired.size() > cap) repaired.resize(cap);
  std::memcpy(s, repaired.c_str(), repaired.size() + 1);
  return VYN_NO_ERROR;
}

namespace {

// The identifier candidates of CreateValidId, none longer than maxLen (at
// least 1): the stem is cut so that the number always fits whole.
int CreateLimited(const VYN_idArray& ids, const char* name, int start, size_t maxLen,
                  std::string& out) {
  std::string stem = (name != nullptr && name[0] != '\0') ? name : "x";
  VYN_idArray::MakeValidIdExtra(stem);
  if (stem.size() > maxLen) stem.resize(maxLen);
  if (start < 0) {
    if (ids.ValidId(stem.c_str())) {
      out = stem;
      return VYN_NO_ERROR;
    }
    // Negative numbers carry a "-" and never qualify: numbering starts at 0.
    start = 0;
  }
  // At most NumItems() + 1 numbers are tried before one is free.
  for (long long n = start;; n++) {
    std::string number = std::to_string(n);
    if (number.size() >= maxLen) return VYN_OUT_OF_RANGE;
    std::string candidate = stem.substr(0, maxLen - number.size()) + number;
    if (ids.ValidId(candidate.c_str())) {
      out = candidate;
      return VYN_NO_ERROR;
    }
  }
}

}  // namespace

int VYN_idArray::CreateValidId(const char* name, int start, std::string& out) const {
  return CreateLimited(*this, name, start, std::string::npos, out);
}

int VYN_idArray::CreateValidId(const char* name, int start, char* out, int outSize) const {
  if (out == nullptr || outSize < 2) return VYN_OUT_OF_RANGE;
  std::string id;
  int res = CreateLimited(*this, name, start, static_cast<size_t>(outSize) - 1, id);
  if (res != VYN_NO_ERROR) return res;
  std::memcpy(out, id.c_str(), id.size() + 1);
  return VYN_NO_ERROR;
}

namespace {

// The stem that CreateValidId numbers: the name made valid ("x" for null or
// "").
std::string ValidStem(const char* name) {
  std::string stem = (name != nullptr && name[0] != '\0') ? name : "x";
  VYN_idArray::MakeValidIdExtra(stem);
  return stem;
}

// The identifiers taken while an array is filled in one pass, so that each
// test of a candidate is a lookup instead of a walk over the items. For each
// stem it keeps the number after the last one it gave: every number from the
// first asked for up to there is taken, since identifiers are only added, so
// a later search (from the same or a later start) begins there.
class TakenIds {
 public:
  explicit TakenIds(const VYN_idArray& ids) {
    for (int i = 0; i < ids.NumItems(); ++i) {
      const char* item = ids.Subscript(i);
      if (item != nullptr && item[0] != '\0') taken.insert(item);
    }
  }
  bool Free(const std::string& id) const { return taken.count(id) == 0; }
  void Take(const std::string& id) {
    if (!id.empty()) taken.insert(id);
  }
  // stem followed by the first number from start on that is free (the
  // search of CreateValidId).
  std::string Numbered(const std::string& stem, long long start) {
    long long& next = nextNumber[stem];
    long long n = std::max(start, next);
    std::string candidate = stem + std::to_string(n);
    while (!Free(candidate)) candidate = stem + std::to_string(++n);
    next = n + 1;
    return candidate;
  }

 private:
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, long long> nextNumber;
};

}  // namespace

int VYN_idArray::CreateAndAddValidId(const char* name, int start) {
  std::string id;
  int res = CreateValidId(name, start, id);
  if (res != VYN_NO_ERROR) return res;
  return Add(id.c_str());
}

int VYN_idArray::CreateAndInsertValidId(const char* name, int start, int index) {
  std::string id;
  int res = CreateValidId(name, start, id);
  if (res != VYN_NO_ERROR) return res;
  return VYN_stringArray::Insert(index, id.c_str());
}

int VYN_idArray::AddValidIds(const VYN_stringArray& names, int count) {
  if (count < 0 || names.NumItems() < count) return VYN_OUT_OF_RANGE;
  TakenIds taken(*this);
  for (int i = 0; i < count; ++i) {
    const std::string stem = ValidStem(names.Subscript(i));
    const std::string id = taken.Free(stem) ? stem : taken.Numbered(stem, 0);
    int res = VYN_stringArray::Insert(numitems, id.c_str());
    if (res != VYN_NO_ERROR) return res;
    taken.Take(id);
  }
  return VYN_NO_ERROR;
}

int VYN_idArray::AddNumberedIds(const char* name, int count) {
  if (count < 0) return VYN_OUT_OF_RANGE;
  TakenIds taken(*this);
  const std::string stem = ValidStem(name);
  for (int i = 0; i < count; ++i) {
    const std::string id = taken.Numbered(stem, i);
    int res = VYN_stringArray::Insert(numitems, id.c_str());
    if (res != VYN_NO_ERROR) return res;
    taken.Take(id);
  }
  return VYN_NO_ERROR;
}

void VYN_idArray::CheckConsistency(int /*deep*/) {
  bool ok = IsReady();
  // Outcome lists are short: an item is compared with the earlier ones
  // directly there, which needs no allocation; longer lists use a set.
  constexpr int kDirectLimit = 16;
  const bool direct = numitems <= kDirectLimit;
  auto repeated = [this](int i) {
    for (int j = 0; j < i; j++) {
      if (std::strcmp(items[j], items[i]) == 0) return true;
    }
    return false;
  };
  std::set<std::string_view> seen;
  for (int i = 0; ok && i < numitems; i++) {
    const char* s = items[i];
    if (s == nullptr) {
      ok = false;
    } else if (s[0] == '\0') {
      ok = allowBlank;
    } else {
      ok = IsValidIdentifier(s) && (direct ? !repeated(i) : seen.insert(s).second);
    }
  }
  SetFlagTo(VYN_OBJECT_CONSISTENT, ok);
}

int VYN_idArray::MakeConsistent() {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_stringArray old(*this);
  if (old.GetSize() != size || old.NumItems() != numitems) return VYN_OUT_OF_MEMORY;
  CleanUp(0);
  // An item is kept when the identifier test (ValidId) takes it, else its
  // repaired form when that passes, else the repaired form numbered from 2.
  int result = VYN_NO_ERROR;
  try {
    TakenIds taken(*this);
    auto passes = [this, &taken](const std::string& s) {
      return s.empty() ? allowBlank : IsValidIdentifier(s.c_str()) && taken.Free(s);
    };
    for (int i = 0; i < old.NumItems(); i++) {
      const char* item = old.Subscript(i);
      std::string id = item != nullptr ? item : "";
      if (item == nullptr || !passes(id)) {
        MakeValidIdExtra(id);
        if (!passes(id)) id = taken.Numbered(ValidStem(id.c_str()), 2);
      }
      const int added = VYN_stringArray::Insert(numitems, id.c_str());
      if (added == VYN_OUT_OF_MEMORY) {
        result = added;
        break;
      }
      if (added != VYN_NO_ERROR) {
        result = VYN_OUT_OF_RANGE;
        continue;
      }
      taken.Take(id);
    }
  } catch (const std::bad_alloc&) {
    result = VYN_OUT_OF_MEMORY;
  }
  if (result != VYN_NO_ERROR) {
    // The items come back as they were, without a copy.
    VYN_stringArray::Swap(old);
    return result;
  }
  CheckConsistency(0);
  return VYN_NO_ERROR;
}
