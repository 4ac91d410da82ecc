#include "foundation/generalclases.h"

#include "foundation/errorstrings.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// An owned copy of s (null for null), or null with *failed set when memory runs out.
char* CopyText(const char* s, bool* failed) {
  *failed = false;
  if (s == nullptr) return nullptr;
  size_t len = std::strlen(s);
  char* copy = new (std::nothrow) char[len + 1];
  if (copy == nullptr) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(copy, s, len + 1);
  return copy;
}

// Replaces *field by a copy of s; the old text goes only once the copy exists,
// so s may be the field's own text.
int ReplaceText(char** field, const char* s) {
  bool failed = false;
  char* copy = CopyText(s, &failed);
  if (failed) return VYN_OUT_OF_MEMORY;
  delete[] *field;
  *field = copy;
  return VYN_NO_ERROR;
}

void FreeText(char** field) {
  delete[] *field;
  *field = nullptr;
}

}  // namespace

// VYN_header

VYN_header::VYN_header() : id(nullptr), name(nullptr), comment(nullptr), node(nullptr) {
  SetFlag(VYN_OBJECT_READY | VYN_OBJECT_CONSISTENT);
}

VYN_header::VYN_header(const VYN_header& src)
    : VYN_object(src), id(nullptr), name(nullptr), comment(nullptr), node(nullptr) {
  if (!src.IsReady()) return;
  // A source without an identifier gives a copy without one; SetId would
  // only log a refusal of the missing text.
  if (src.id != nullptr) SetId(src.id);
  SetName(src.name);
  SetComment(src.comment);
  SetFlag(VYN_OBJECT_READY);
}

int VYN_header::operator=(const VYN_header& src) {
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&src == this) return VYN_NO_ERROR;
  // Name and comment are copied first, so that running out of memory for
  // any of the three texts changes nothing.
  bool failed = false;
  std::unique_ptr<char[]> newName(CopyText(src.name, &failed));
  if (failed) return VYN_OUT_OF_MEMORY;
  std::unique_ptr<char[]> newComment(CopyText(src.comment, &failed));
  if (failed) return VYN_OUT_OF_MEMORY;
  // A refused identifier (by the rules or by the node) leaves the old one.
  if (src.id != nullptr && SetId(src.id) == VYN_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
  delete[] name;
  name = newName.release();
  delete[] comment;
  comment = newComment.release();
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

VYN_header::~VYN_header() { VYN_header::CleanUp(0); }

void VYN_header::CleanUp(int unused) {
  FreeText(&id);
  FreeText(&name);
  FreeText(&comment);
  node = nullptr;
  VYN_object::CleanUp(unused);
}

void VYN_header::CheckConsistency(int /*deep*/) {
  SetFlagTo(VYN_OBJECT_CONSISTENT, IsThisIdValid(id) != 0);
}

int VYN_header::SetId(const char* newId) {
  if (!IsThisIdValid(newId)) {
    ErrorH.LogError(VYN_ILLEGAL_IDENTIFIER, "Illegal identifier");
    if (node != nullptr) node->OnIdRefused(*this, newId);
    return VYN_ILLEGAL_IDENTIFIER;
  }
  // Copy first: the node's approval may tell others about the new name, so
  // nothing may fail after it; and newId may be our own identifier.
  // Held until taken over: the node's approval may run out of memory.
  bool failed = false;
  std::unique_ptr<char[]> copy(CopyText(newId, &failed));
  if (failed) return VYN_OUT_OF_MEMORY;
  if (node != nullptr && !node->OnIdChanging(id, copy.get())) return VYN_ILLEGAL_IDENTIFIER;
  delete[] id;
  id = copy.release();
  return VYN_NO_ERROR;
}

int VYN_header::SetName(const char* s) { return ReplaceText(&name, s); }

int VYN_header::SetComment(const char* s) { return ReplaceText(&comment, s); }

int VYN_header::IsThisIdValid(const char* s) {
  if (s == nullptr || s[0] == '\0') return 0;
  if (s[0] == '@') return 1;  // the engine's own temporary identifiers
  return VYN_idArray::IsValidIdentifier(s) ? 1 : 0;
}

int VYN_header::MakeValidId(char* s) { return VYN_idArray::MakeValidId(s); }

// VYN_documentation

VYN_documentation::VYN_documentation() { SetFlag(VYN_OBJECT_READY); }

VYN_documentation::VYN_documentation(const VYN_documentation& src)
    : VYN_object(src), titles(src.titles), paths(src.paths) {
  SetFlag(VYN_OBJECT_READY);
}

int VYN_documentation::operator=(const VYN_documentation& src) {
  if (&src == this) return VYN_NO_ERROR;
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_stringArray newTitles;
  int res = (newTitles = src.titles);
  if (res != VYN_NO_ERROR) return res;
  res = (paths = src.paths);
  if (res != VYN_NO_ERROR) return res;
  titles.Swap(newTitles);
  return VYN_NO_ERROR;
}

VYN_documentation::~VYN_documentation() { VYN_documentation::CleanUp(0); }

void VYN_documentation::Swap(VYN_documentation& other) noexcept {
  titles.Swap(other.titles);
  paths.Swap(other.paths);
}

void VYN_documentation::CleanUp(int unused) {
  titles.CleanUp(0);
  paths.CleanUp(0);
  VYN_object::CleanUp(unused);
}

void VYN_documentation::CheckConsistency(int deep) {
  if (deep != 0) {
    titles.CheckConsistency(0);
    paths.CheckConsistency(0);
  }
  SetFlagTo(VYN_OBJECT_CONSISTENT,
            titles.IsConsistent() && titles.NumItems() == paths.NumItems());
}

int VYN_documentation::GetNumberOfDocuments() const { return titles.NumItems(); }

const char* VYN_documentation::GetDocumentTitle(int i) const {
  if (i < 0 || i >= titles.NumItems()) return nullptr;
  return titles.Subscript(i);
}

const char* VYN_documentation::GetDocumentPath(int i) const {
  if (i < 0 || i >= paths.NumItems()) return nullptr;
  return paths.Subscript(i);
}

int VYN_documentation::AddDocument(const char* title, const char* path) {
  return InsertDocument(titles.NumItems(), title, path);
}

int VYN_documentation::InsertDocument(int i, const char* title, const char* path) {
  int res = titles.Insert(i, title);
  if (res != VYN_NO_ERROR) return res;
  int pathRes = paths.Insert(i, path);
  if (pathRes != VYN_NO_ERROR) {
    titles.Delete(i);  // keep the two lists parallel
    return pathRes;
  }
  return VYN_NO_ERROR;
}

int VYN_documentation::DeleteDocument(int i) {
  titles.Delete(i);
  return paths.Delete(i);
}

int VYN_documentation::DeleteAllDocuments() {
  titles.Flush();
  paths.Flush();
  return VYN_NO_ERROR;
}

int VYN_documentation::FindDocument(const char* title) const {
  int pos = titles.FindPosition(title);
  return pos >= 0 ? pos : VYN_OUT_OF_RANGE;
}

int VYN_documentation::ChangeDocumentTitle(int i, const char* title) {
  if (i < 0 || i >= titles.NumItems()) return VYN_OUT_OF_RANGE;
  return titles.SetString(i, title);
}

int VYN_documentation::ChangeDocumentPath(int i, const char* path) {
  if (i < 0 || i >= paths.NumItems()) return VYN_OUT_OF_RANGE;
  return paths.SetString(i, path);
}

// VYN_userProperties

// The positions of the names in an open-addressed table: a slot holds the
// position of a name whose hash leads there, kEmpty (a probe stops) or kGone
// (a deleted entry, passed over). Names are compared through the list, so the
// table keeps no strings of its own and an entry costs no allocation.
struct VYN_userProperties::NameIndex {
  static constexpr int kEmpty = -1;
  static constexpr int kGone = -2;

  std::vector<int> slots;
  size_t used = 0;  // slots that are not empty
  int count = 0;    // names held

  static size_t Hash(const char* s) { return std::hash<std::string_view>{}(s); }

  // The table of every name in the list, with room to grow.
  void Build(const VYN_idArray& list) {
    const int n = list.NumItems();
    size_t size = 64;
    while (size < 4 * static_cast<size_t>(n)) size *= 2;
    slots.assign(size, kEmpty);
    used = 0;
    count = 0;
    for (int i = 0; i < n; ++i) {
      const char* item = list.Subscript(i);
      if (item != nullptr) Put(item, i);
    }
  }
  // Adds name at pos; a table that fills up is made again from the names
  // (which holds name at pos already), so that probes always meet an empty
  // slot.
  void Add(const VYN_idArray& list, const char* name, int pos) {
    if (2 * (used + 1) > slots.size()) {
      Build(list);
    } else {
      Put(name, pos);
    }
  }
  void Put(const char* name, int pos) {
    const size_t mask = slots.size() - 1;
    size_t s = Hash(name) & mask;
    while (slots[s] >= 0) s = (s + 1) & mask;
    if (slots[s] == kEmpty) ++used;
    slots[s] = pos;
    ++count;
  }
  // Position of name, or -1.
  int Find(const VYN_idArray& list, const char* name) const {
    const size_t mask = slots.size() - 1;
    const int n = list.NumItems();
    for (size_t s = Hash(name) & mask;; s = (s + 1) & mask) {
      const int pos = slots[s];
      if (pos == kEmpty) return -1;
      if (pos >= 0 && pos < n) {
        const char* item = list.Subscript(pos);
        if (item != nullptr && std::strcmp(item, name) == 0) return pos;
      }
    }
  }
  // The slot on name's probe path that holds pos; null when none does.
  int* SlotOf(const char* name, int pos) {
    const size_t mask = slots.size() - 1;
    for (size_t s = Hash(name) & mask;; s = (s + 1) & mask) {
      if (slots[s] == kEmpty) return nullptr;
      if (slots[s] == pos) return &slots[s];
    }
  }
  // name, now at pos, was at `was`.
  void Renumber(const char* name, int was, int pos) {
    if (int* slot = SlotOf(name, was)) *slot = pos;
  }
  void Erase(const char* name, int pos) {
    if (int* slot = SlotOf(name, pos)) {
      *slot = kGone;
      --count;
    }
  }
};

namespace {

// Lists up to this length are searched by walking them, which needs no index.
constexpr int kWalkedProperties = 16;

}  // namespace

VYN_userProperties::VYN_userProperties() : names(false) { SetFlag(VYN_OBJECT_READY); }

VYN_userProperties::VYN_userProperties(const VYN_userProperties& src)
    : VYN_object(src), names(src.names), values(src.values) {
  SetFlag(VYN_OBJECT_READY);
}

int VYN_userProperties::operator=(const VYN_userProperties& src) {
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&src == this) return VYN_NO_ERROR;
  VYN_idArray newNames(names.AllowsBlank());
  int res = (newNames = src.names);
  if (res != VYN_NO_ERROR) return res;
  res = (values = src.values);
  if (res != VYN_NO_ERROR) return res;
  names.Swap(newNames);
  index.reset();
  return VYN_NO_ERROR;
}

VYN_userProperties::~VYN_userProperties() { VYN_userProperties::CleanUp(0); }

void VYN_userProperties::Swap(VYN_userProperties& other) noexcept {
  names.Swap(other.names);
  values.Swap(other.values);
  index.swap(other.index);
}

void VYN_userProperties::CleanUp(int unused) {
  index.reset();
  names.CleanUp(0);
  values.CleanUp(0);
  VYN_object::CleanUp(unused);
}

void VYN_userProperties::CheckConsistency(int deep) {
  if (deep != 0) {
    names.CheckConsistency(1);
    values.CheckConsistency(0);
  }
  SetFlagTo(VYN_OBJECT_CONSISTENT,
            names.IsConsistent() && names.NumItems() == values.NumItems());
}

int VYN_userProperties::GetNumberOfProperties() const { return names.NumItems(); }

const char* VYN_userProperties::GetPropertyName(int i) const {
  if (i < 0 || i >= names.NumItems()) return nullptr;
  return names.Subscript(i);
}

const char* VYN_userProperties::GetPropertyValue(int i) const {
  if (i < 0 || i >= values.NumItems()) return nullptr;
  return values.Subscript(i);
}

int VYN_userProperties::Position(const char* name) const {
  if (name == nullptr) return -1;
  if (index && index->count == names.NumItems()) return index->Find(names, name);
  const int pos = names.FindPosition(name);
  return pos >= 0 ? pos : -1;
}

void VYN_userProperties::Index() {
  const int count = names.NumItems();
  if (count <= kWalkedProperties) {
    index.reset();
    return;
  }
  // An index that no longer holds one entry per name (the names were
  // changed past it) is made again.
  if (index && index->count == count) return;
  if (!index) index.reset(new NameIndex);
  index->Build(names);
}

bool VYN_userProperties::NameFree(const char* name, int except) const {
  if (name == nullptr) return false;
  if (name[0] == '\0' ? !names.AllowsBlank() : !VYN_idArray::IsValidIdentifier(name)) return false;
  // Blank names (where allowed) may repeat, as in the identifier array.
  if (name[0] == '\0') return true;
  const int pos = Position(name);
  return pos < 0 || pos == except;
}

void VYN_userProperties::Deleted(int i, const char* gone) {
  if (!index) return;
  index->Erase(gone, i);
  // The names after it moved down one place, the lowest first, so that no
  // two entries ever hold the same position.
  for (int j = i; j < names.NumItems(); ++j) index->Renumber(names.Subscript(j), j + 1, j);
}

void VYN_userProperties::Inserted(int i) {
  if (!index) return;
  for (int j = names.NumItems() - 1; j > i; --j) index->Renumber(names.Subscript(j), j - 1, j);
  index->Add(names, names.Subscript(i), i);
}

int VYN_userProperties::FindProperty(const char* name) const {
  int pos = Position(name);
  return pos >= 0 ? pos : VYN_OUT_OF_RANGE;
}

int VYN_userProperties::AddProperty(const char* name, const char* value) {
  return InsertProperty(names.NumItems(), name, value);
}

int VYN_userProperties::InsertProperty(int i, const char* name, const char* value) {
  Index();
  int old = Position(name);
  if (old >= 0 && old == i) return values.SetString(i, value);
  int count = names.NumItems();
  if (old >= 0) {
    // The property moves: taken out first, so a later position shifts down
    // by one. Check the target before anything changes.
    if (old < i) --i;
    if (i < 0 || i > count - 1) return VYN_OUT_OF_RANGE;
    const std::string gone = name;
    names.Delete(old);
    values.Delete(old);
    Deleted(old, gone.c_str());
  } else if (i < 0 || i > count) {
    return VYN_OUT_OF_RANGE;
  }
  // The identifier test of the names, with the index for the duplicate test.
  if (!NameFree(name, -1)) return VYN_OUT_OF_RANGE;
  int res = names.VYN_stringArray::Insert(i, name);
  if (res != VYN_NO_ERROR) return res;
  int valueRes = values.Insert(i, value);
  if (valueRes != VYN_NO_ERROR) {
    names.Delete(i);  // keep the two lists parallel
    return valueRes;
  }
  Inserted(i);
  return VYN_NO_ERROR;
}

int VYN_userProperties::DeleteProperty(int i) {
  Index();
  const char* name = names.Subscript(i);
  const std::string gone = name != nullptr ? name : "";
  const bool deleted = names.Delete(i) == VYN_NO_ERROR;
  if (deleted) Deleted(i, gone.c_str());
  return values.Delete(i);
}

int VYN_userProperties::DeleteAllProperties() {
  index.reset();
  names.Flush();
  values.Flush();
  return VYN_NO_ERROR;
}

int VYN_userProperties::ChangePropertyName(int i, const char* name) {
  if (i < 0 || i >= names.NumItems()) return VYN_OUT_OF_RANGE;
  Index();
  if (!NameFree(name, i)) return VYN_OUT_OF_RANGE;
  const char* old = names.Subscript(i);
  const std::string gone = old != nullptr ? old : "";
  int res = names.VYN_stringArray::SetString(i, name);
  if (res == VYN_NO_ERROR && index) {
    index->Erase(gone.c_str(), i);
    index->Add(names, name, i);
  }
  return res;
}

int VYN_userProperties::ChangePropertyValue(int i, const char* value) {
  if (i < 0 || i >= values.NumItems()) return VYN_OUT_OF_RANGE;
  return values.SetString(i, value);
}

// VYN_creation

VYN_creation::VYN_creation() : creator(nullptr), created(nullptr), modified(nullptr) {
  SetFlag(VYN_OBJECT_READY | VYN_OBJECT_CONSISTENT);
}

VYN_creation::VYN_creation(const VYN_creation& src)
    : creator(nullptr), created(nullptr), modified(nullptr) {
  if (src.IsReady()) {
    SetCreator(src.creator);
    SetCreated(src.created);
    SetModified(src.modified);
  }
  SetFlag(VYN_OBJECT_READY);
}

int VYN_creation::operator=(const VYN_creation& src) {
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&src == this) return VYN_NO_ERROR;
  VYN_creation copy;
  int res = copy.SetCreator(src.creator);
  if (res == VYN_NO_ERROR) res = copy.SetCreated(src.created);
  if (res == VYN_NO_ERROR) res = copy.SetModified(src.modified);
  if (res != VYN_NO_ERROR) return res;
  Swap(copy);
  return VYN_NO_ERROR;
}

VYN_creation::~VYN_creation() { VYN_creation::CleanUp(0); }

void VYN_creation::Swap(VYN_creation& other) noexcept {
  std::swap(creator, other.creator);
  std::swap(created, other.created);
  std::swap(modified, other.modified);
}

void VYN_creation::CleanUp(int unused) {
  FreeText(&creator);
  FreeText(&created);
  FreeText(&modified);
  VYN_object::CleanUp(unused);
}

int VYN_creation::SetCreator(const char* s) { return ReplaceText(&creator, s); }
int VYN_creation::SetCreated(const char* s) { return ReplaceText(&created, s); }
int VYN_creation::SetModified(const char* s) { return ReplaceText(&modified, s); }

// VYN_screenInfo

VYN_screenInfo::VYN_screenInfo()
    : color(VYN_SCREEN_UNSET),
      selColor(VYN_SCREEN_UNSET),
      font(VYN_SCREEN_UNSET),
      fontColor(VYN_SCREEN_UNSET),
      borderThickness(VYN_SCREEN_UNSET),
      borderColor(VYN_SCREEN_UNSET),
      flags(VYN_SCREEN_DEFAULT_FLAGS) {
  SetFlag(VYN_OBJECT_READY);
}

VYN_screenInfo::VYN_screenInfo(const VYN_screenInfo& src) : VYN_screenInfo() {
  if (src.IsReady()) *this = src;
}

int VYN_screenInfo::operator=(const VYN_screenInfo& src) {
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  position = src.position;
  color = src.color;
  selColor = src.selColor;
  font = src.font;
  fontColor = src.fontColor;
  borderThickness = src.borderThickness;
  borderColor = src.borderColor;
  flags = src.flags;
  return VYN_NO_ERROR;
}

VYN_screenInfo::~VYN_screenInfo() = default;

int VYN_screenInfo::FillDefaultValues(const VYN_screenInfo& tmpl) {
  if (!tmpl.IsReady()) return VYN_OBJECT_NOT_READY;
  position.FillDefaultValues(tmpl.position);
  int* const own[] = {&color, &selColor, &font, &fontColor, &borderThickness, &borderColor};
  const int theirs[] = {tmpl.color,    tmpl.selColor,        tmpl.font,
                        tmpl.fontColor, tmpl.borderThickness, tmpl.borderColor};
  for (size_t k = 0; k < sizeof(theirs) / sizeof(theirs[0]); ++k) {
    if (*own[k] == VYN_SCREEN_UNSET) *own[k] = theirs[k];
  }
  return VYN_NO_ERROR;
}

// VYN_textBoxList

VYN_textBoxList::VYN_textBoxList() { SetFlag(VYN_OBJECT_READY); }

VYN_textBoxList::VYN_textBoxList(const VYN_textBoxList& src)
    : VYN_object(src), rectangles(src.rectangles), texts(src.texts) {
  SetFlag(VYN_OBJECT_READY);
}

int VYN_textBoxList::operator=(const VYN_textBoxList& src) {
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&src == this) return VYN_NO_ERROR;
  VYN_stringArray newTexts;
  int res = (newTexts = src.texts);
  if (res != VYN_NO_ERROR) return res;
  res = (rectangles = src.rectangles);
  if (res != VYN_NO_ERROR) return res;
  texts.Swap(newTexts);
  return VYN_NO_ERROR;
}

VYN_textBoxList::~VYN_textBoxList() { VYN_textBoxList::CleanUp(0); }

void VYN_textBoxList::Swap(VYN_textBoxList& other) noexcept {
  rectangles.Swap(other.rectangles);
  texts.Swap(other.texts);
}

void VYN_textBoxList::CleanUp(int unused) {
  rectangles.CleanUp(0);
  texts.CleanUp(0);
  VYN_object::CleanUp(unused);
}
