#ifndef VYN_FOUNDATION_GENERALCLASES_H
#define VYN_FOUNDATION_GENERALCLASES_H

#include "foundation/idarray.h"
#include "foundation/rectanglearray.h"
#include "foundation/stringarray.h"
#include "foundation/vynobject.h"

#include <memory>

// A colour, font or border field of VYN_screenInfo (or a submodel's
// background colour) that holds this value is not set. Bit pattern 0x80000001.
constexpr int VYN_SCREEN_UNSET = -0x7FFFFFFF;

// Bits of VYN_screenInfo::flags.
constexpr int VYN_SCREEN_SHOW_IN_ARCS = 0x1;   // draw the arcs that enter the node
constexpr int VYN_SCREEN_SHOW_OUT_ARCS = 0x2;  // draw the arcs that leave it
constexpr int VYN_SCREEN_SELECTED = 0x4;       // the node or submodel is selected
constexpr int VYN_SCREEN_DEFAULT_FLAGS = VYN_SCREEN_SHOW_IN_ARCS | VYN_SCREEN_SHOW_OUT_ARCS;

// Whoever must approve a change of the identifier that a header holds: for a
// node's header, the node, which asks its network (uniqueness, and the
// children's definitions learn the new name). A header without one changes
// its identifier on its own rules alone.
class VYN_header;
class VYN_idOwner {
 public:
  virtual ~VYN_idOwner() = default;
  // Asked before the identifier changes from oldId (null while none is set)
  // to newId; 1 allows the change, 0 refuses it.
  virtual int OnIdChanging(const char* oldId, const char* newId) = 0;
  // Told after the header refused newId by the identifier rules and logged
  // so, to name what refused it; the default does nothing.
  virtual void OnIdRefused(const VYN_header& /*header*/, const char* /*newId*/) {}
};

// Identifier, display name and comment of a network, node or submodel. The
// three texts are owned copies (or null). A node's header also knows its
// node, which approves identifier changes; that pointer is not owned.
class VYN_header : public VYN_object {
 public:
  // All fields null; ready and consistent.
  VYN_header();
  // Takes the source's flags; a ready source gives its identifier (through
  // SetId, nobody asked), name and comment. The copy has no node.
  VYN_header(const VYN_header& src);
  // -567 for a source that is not ready. The identifier goes through SetId,
  // whose refusal keeps the old one (and is not the result); name and comment
  // are copied; the node stays. 0 otherwise; -42 when memory runs out, and
  // then nothing has changed.
  int operator=(const VYN_header& src);
  ~VYN_header() override;

  // Frees the three texts and forgets the node.
  void CleanUp(int unused = 0) override;
  // Consistent when the identifier passes IsThisIdValid.
  void CheckConsistency(int deep = 0) override;

  // A null or empty identifier, or one that breaks the identifier rules
  // (those starting with "@" are exempt), logs "Illegal identifier", lets
  // the owner name the refusal (OnIdRefused) and answers -30. With an owner,
  // a refusal of the owner answers -30 without a message of its own. -42
  // when the copy cannot be made. The old identifier is kept on every
  // failure; id may point into the present identifier.
  int SetId(const char* id);
  // Replace the text by a copy of s (null clears it); -42 when out of memory.
  int SetName(const char* s);
  int SetComment(const char* s);

  const char* GetId() const { return id; }
  const char* GetName() const { return name; }
  const char* GetComment() const { return comment; }

  void AssociateWithNode(VYN_idOwner* owner) { node = owner; }
  VYN_idOwner* GetNode() const { return node; }

  // False for null or empty; true for a text starting with "@"; otherwise
  // whether s is a valid identifier (an ASCII letter, then letters, digits, "_").
  static int IsThisIdValid(const char* s);
  // Repairs s in place: a first character that is not a letter becomes "x",
  // any other character that is not a letter, digit or "_" becomes "_".
  // -2 for null or empty, else 0.
  static int MakeValidId(char* s);

 private:
  char* id;
  char* name;
  char* comment;
  VYN_idOwner* node;
};

// Linked documents: document i has title i and path i (a file name or an
// address, kept as text). The two arrays are read directly; change them
// through the operations below so that they stay parallel.
class VYN_documentation : public VYN_object {
 public:
  VYN_documentation();
  // A list that cannot be copied for lack of memory is empty and not ready.
  VYN_documentation(const VYN_documentation& src);
  // -567 for a source that is not ready; assigning itself changes nothing;
  // -42 when memory runs out, and then nothing has changed.
  int operator=(const VYN_documentation& src);
  ~VYN_documentation() override;
  // Exchanges the documents with other's; nothing is copied or allocated.
  void Swap(VYN_documentation& other) noexcept;

  void CleanUp(int unused = 0) override;
  // With deep, both arrays are first marked consistent; then consistent when
  // the titles are and both arrays hold the same number of items.
  void CheckConsistency(int deep = 0) override;

  int GetNumberOfDocuments() const;
  // Title or path of document i; null for an index outside the documents.
  const char* GetDocumentTitle(int i) const;
  const char* GetDocumentPath(int i) const;

  // Appends (or inserts at i) the title, then the path at the same index; the
  // string arrays' results. When the path cannot be stored the title is taken
  // out again.
  int AddDocument(const char* title, const char* path);
  int InsertDocument(int i, const char* title, const char* path);
  // Deletes title i and path i; the path's result.
  int DeleteDocument(int i);
  int DeleteAllDocuments();
  // Index of the first document with this title, or -2.
  int FindDocument(const char* title) const;
  // -2 for an index outside the documents.
  int ChangeDocumentTitle(int i, const char* title);
  int ChangeDocumentPath(int i, const char* path);

  VYN_stringArray titles;
  VYN_stringArray paths;
};

// Named string properties in list order. Names are valid identifiers, unique
// in the list; value i belongs to name i (a value may be null). The arrays are
// read directly; change them through the operations below. A long list keeps
// an index of its names beside it, so that finding or adding a property does
// not walk the names: a file of n properties reads in time linear in n.
class VYN_userProperties : public VYN_object {
 public:
  VYN_userProperties();
  VYN_userProperties(const VYN_userProperties& src);
  // -567 for a source that is not ready; copies both arrays (no identifier
  // test); -42 when memory runs out, and then nothing has changed.
  int operator=(const VYN_userProperties& src);
  ~VYN_userProperties() override;
  // Exchanges the properties with other's; nothing is copied or allocated.
  void Swap(VYN_userProperties& other) noexcept;

  void CleanUp(int unused = 0) override;
  // With deep, the names re-check their identifiers; then consistent when the
  // names are and both arrays hold the same number of items.
  void CheckConsistency(int deep = 0) override;

  int GetNumberOfProperties() const;
  // Name or value of property i; null for an index outside the properties.
  const char* GetPropertyName(int i) const;
  const char* GetPropertyValue(int i) const;
  // Index of the property, or -2.
  int FindProperty(const char* name) const;

  // InsertProperty at the end: an existing property of that name moves to the end.
  int AddProperty(const char* name, const char* value);
  // An existing property of this name at i only gets the new value; one at
  // another index is moved so that it lands at the position the caller meant.
  // -2 for an invalid name or a bad index (nothing changes then).
  int InsertProperty(int i, const char* name, const char* value);
  // Deletes name i and value i; the value's result.
  int DeleteProperty(int i);
  int DeleteAllProperties();
  // -2 for an index outside the properties, an invalid name or one that
  // another property has.
  int ChangePropertyName(int i, const char* name);
  // -2 for an index outside the properties.
  int ChangePropertyValue(int i, const char* value);

  VYN_idArray names;
  VYN_stringArray values;

 private:
  struct NameIndex;
  // The position of name among the names, or -1: a lookup in the index
  // while it matches the names, else a walk over them.
  int Position(const char* name) const;
  // Whether name may be taken by property `except` (-1: by a new one): a
  // valid identifier that no other property has.
  bool NameFree(const char* name, int except) const;
  // Before a change: a list longer than a short walk gets its index (made
  // again when the names were changed past it); a short one drops it.
  void Index();
  // After the list changed: name `gone` left position i (the later ones
  // moved down), or a name came to position i (the later ones moved up).
  void Deleted(int i, const char* gone);
  void Inserted(int i);

  std::unique_ptr<NameIndex> index;
};

// Who made a network and when: three free texts, owned copies or null.
class VYN_creation : public VYN_object {
 public:
  VYN_creation();
  VYN_creation(const VYN_creation& src);
  // -567 for a source that is not ready; -42 when memory runs out, and then
  // nothing has changed.
  int operator=(const VYN_creation& src);
  ~VYN_creation() override;
  // Exchanges the three texts with other's; nothing is copied or allocated.
  void Swap(VYN_creation& other) noexcept;

  void CleanUp(int unused = 0) override;

  // Replace the text by a copy of s (null clears it); -42 when out of memory.
  int SetCreator(const char* s);
  int SetCreated(const char* s);
  int SetModified(const char* s);

  const char* GetCreator() const { return creator; }
  const char* GetCreated() const { return created; }
  const char* GetModified() const { return modified; }

 private:
  char* creator;
  char* created;
  char* modified;
};

// How a node or submodel is drawn: its rectangle on the canvas, colours
// (0x00BBGGRR), font, border, and the flag bits VYN_SCREEN_SHOW_IN_ARCS,
// VYN_SCREEN_SHOW_OUT_ARCS and VYN_SCREEN_SELECTED. Style fields hold
// VYN_SCREEN_UNSET until set. Fields are read and written directly.
class VYN_screenInfo : public VYN_object {
 public:
  // Zero rectangle, style fields unset, flags VYN_SCREEN_DEFAULT_FLAGS; ready.
  VYN_screenInfo();
  VYN_screenInfo(const VYN_screenInfo& src);
  // -567 for a source that is not ready; copies every field.
  int operator=(const VYN_screenInfo& src);
  ~VYN_screenInfo() override;

  // Every unset style field, and a zero width or height, takes the template's
  // value; the centre and the flags stay. -567 for a template that is not ready.
  int FillDefaultValues(const VYN_screenInfo& tmpl);

  VYN_rectangle position;
  int color;
  int selColor;
  int font;
  int fontColor;
  int borderThickness;
  int borderColor;
  int flags;
};

// Free comments on a submodel's canvas: text i is drawn in rectangle i. The
// readers fill the two arrays directly.
class VYN_textBoxList : public VYN_object {
 public:
  VYN_textBoxList();
  VYN_textBoxList(const VYN_textBoxList& src);
  // -567 for a source that is not ready; both arrays assigned; -42 when
  // memory runs out, and then nothing has changed.
  int operator=(const VYN_textBoxList& src);
  ~VYN_textBoxList() override;
  // Exchanges the text boxes with other's; nothing is copied or allocated.
  void Swap(VYN_textBoxList& other) noexcept;

  void CleanUp(int unused = 0) override;

  VYN_rectangleArray rectangles;
  VYN_stringArray texts;
};

#endif
