#include "foundation/generalclases.h"

#include "foundation/errorstrings.h"

#include <cstring>
#include <new>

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
  // A refused identifier (by the rules or by the node) leaves the old one.
  if (src.id != nullptr) SetId(src.id);
  SetName(src.name);
  SetComment(src.comment);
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
  bool failed = false;
  char* copy = CopyText(newId, &failed);
  if (failed) return VYN_OUT_OF_MEMORY;
  if (node != nullptr && !node->OnIdChanging(id, copy)) {
    delete[] copy;
    return VYN_ILLEGAL_IDENTIFIER;
  }
  delete[] id;
  id = copy;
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
  int res = (titles = src.titles);
  if (res != VYN_NO_ERROR) return res;
  return (paths = src.paths);
}

VYN_documentation::~VYN_documentation() { VYN_documentation::CleanUp(0); }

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

VYN_userProperties::VYN_userProperties() : names(false) { SetFlag(VYN_OBJECT_READY); }

VYN_userProperties::VYN_userProperties(const VYN_userProperties& src)
    : VYN_object(src), names(src.names), values(src.values) {
  SetFlag(VYN_OBJECT_READY);
}

int VYN_userProperties::operator=(const VYN_userProperties& src) {
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&src == this) return VYN_NO_ERROR;
  int res = (names = src.names);
  if (res != VYN_NO_ERROR) return res;
  return (values = src.values);
}

VYN_userProperties::~VYN_userProperties() { VYN_userProperties::CleanUp(0); }

void VYN_userProperties::CleanUp(int unused) {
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

int VYN_userProperties::FindProperty(const char* name) const {
  int pos = names.FindPosition(name);
  return pos >= 0 ? pos : VYN_OUT_OF_RANGE;
}

int VYN_userProperties::AddProperty(const char* name, const char* value) {
  return InsertProperty(names.NumItems(), name, value);
}

int VYN_userProperties::InsertProperty(int i, const char* name, const char* value) {
  int old = names.FindPosition(name);
  if (old >= 0 && old == i) return values.SetString(i, value);
  int count = names.NumItems();
  if (old >= 0) {
    // The property moves: taken out first, so a later position shifts down
    // by one. Check the target before anything changes.
    if (old < i) --i;
    if (i < 0 || i > count - 1) return VYN_OUT_OF_RANGE;
    names.Delete(old);
    values.Delete(old);
  } else if (i < 0 || i > count) {
    return VYN_OUT_OF_RANGE;
  }
  int res = names.Insert(i, name);
  if (res != VYN_NO_ERROR) return res;
  int valueRes = values.Insert(i, value);
  if (valueRes != VYN_NO_ERROR) {
    names.Delete(i);  // keep the two lists parallel
    return valueRes;
  }
  return VYN_NO_ERROR;
}

int VYN_userProperties::DeleteProperty(int i) {
  names.Delete(i);
  return values.Delete(i);
}

int VYN_userProperties::DeleteAllProperties() {
  names.Flush();
  values.Flush();
  return VYN_NO_ERROR;
}

int VYN_userProperties::ChangePropertyName(int i, const char* name) {
  if (i < 0 || i >= names.NumItems()) return VYN_OUT_OF_RANGE;
  return names.SetString(i, name);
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
  int res = SetCreator(src.creator);
  if (res != VYN_NO_ERROR) return res;
  res = SetCreated(src.created);
  if (res != VYN_NO_ERROR) return res;
  return SetModified(src.modified);
}

VYN_creation::~VYN_creation() { VYN_creation::CleanUp(0); }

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
  int res = (rectangles = src.rectangles);
  if (res != VYN_NO_ERROR) return res;
  return (texts = src.texts);
}

VYN_textBoxList::~VYN_textBoxList() { VYN_textBoxList::CleanUp(0); }

void VYN_textBoxList::CleanUp(int unused) {
  rectangles.CleanUp(0);
  texts.CleanUp(0);
  VYN_object::CleanUp(unused);
}
