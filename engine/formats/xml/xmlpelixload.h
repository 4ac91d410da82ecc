#ifndef VYN_FORMATS_XML_XMLPELIXLOAD_H
#define VYN_FORMATS_XML_XMLPELIXLOAD_H

#include "formats/xml/xmloutcomes.h"
#include "formats/xml/xmlreaderimpl.h"
#include "foundation/rectanglearray.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VYN_extraDefinition;
class VYN_network;
class VYN_node;

// Orders C strings by strcmp (byte order, case-sensitive).
struct CharPtrLess {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// The XML loaders' identifier map: node identifier (the text the node's own
// header holds, not a copy) to node handle. An identifier missing from it
// names no node.
using XmlIdentifierMap = std::map<const char*, int, CharPtrLess>;

// A handler that forwards the events of its binding to member functions of
// an owner; a null member function ignores the event, and a list-item
// function makes the element a list element.
template <class T>
class XmlMemberHandler : public IXmlHandler {
 public:
  using Event = void (T::*)(IXmlReader*);

  XmlMemberHandler(T* o, Event startEvent, Event endEvent, Event listEvent)
      : owner(o), start(startEvent), end(endEvent), list(listEvent) {}

  void OnStartElement(IXmlReader* reader) override {
    if (start != nullptr) (owner->*start)(reader);
  }
  void OnEndElement(IXmlReader* reader) override {
    if (end != nullptr) (owner->*end)(reader);
  }
  void OnListItem(IXmlReader* reader) override {
    if (list != nullptr) (owner->*list)(reader);
  }
  bool ContainsList() const override { return list != nullptr; }

 protected:
  ~XmlMemberHandler() = default;

  T* owner;
  Event start;
  Event end;
  Event list;
};

// A member handler that owns its binding, made by the reader with the
// delegator as its handler.
template <class T>
class XmlDelegator final : public XmlMemberHandler<T> {
 public:
  using Event = typename XmlMemberHandler<T>::Event;

  XmlDelegator(IXmlReader* reader, T* o, const char* name, int flags, Event startEvent,
               Event endEvent, Event listEvent)
      : XmlMemberHandler<T>(o, startEvent, endEvent, listEvent),
        binding(reader != nullptr ? reader->CreateBinding(this, name, flags) : nullptr) {}
  XmlDelegator(const XmlDelegator&) = delete;
  XmlDelegator& operator=(const XmlDelegator&) = delete;
  ~XmlDelegator() {
    if (binding != nullptr) binding->Delete();
  }

  // Null when the reader could not make it (no memory).
  IXmlBinding* GetBinding() const { return binding; }

 private:
  IXmlBinding* binding;
};

// The pelix section loader as its users see it.
class IXmlPelixLoader {
 public:
  // The binding of the pelix element, to be hung under the caller's
  // extensions binding.
  virtual IXmlBinding* GetPelixRoot() = 0;
  virtual void Delete() = 0;

 protected:
  ~IXmlPelixLoader() = default;
};

// Reads the pelix section (the graphical application's layout) into a
// network while a reader parses the file: submodels, screen information,
// names and comments of nodes and submodels, diagnosis texts and document
// links of nodes and their states, text boxes and the plate. It owns one
// binding per element of the section, made through the reader in its
// constructor; nodes are found through the caller's identifier map. The
// network, the map and the reader are not owned and must outlive the parse.
class XmlPelixLoader final : public IXmlPelixLoader {
 public:
  XmlPelixLoader(IXmlReader* reader, VYN_network* network, const XmlIdentifierMap& ids);
  XmlPelixLoader(const XmlPelixLoader&) = delete;
  XmlPelixLoader& operator=(const XmlPelixLoader&) = delete;
  // Discards the objects a stopped parse left unfinished, then the handlers
  // with their bindings.
  ~XmlPelixLoader();

  IXmlBinding* GetPelixRoot() override;
  void Delete() override;

  // False when a binding could not be made (no memory).
  bool IsComplete() const;

  // A screen object under construction: node, submodel or text box.
  class GraphObj {
   public:
    virtual ~GraphObj() = default;
    // Writes the gathered data into the network; `submodel` is the submodel
    // that encloses the object's element. 0, or -42 when memory ran out.
    virtual int Finished(VYN_network* network, int submodel);

    int interiorColor = 16250597;  // 0xF7F6E5: red 0xE5, green 0xF6, blue 0xF7
    int fontColor = 0;
    int outlineColor = 0;
    int outlineWidth = 1;
    VYN_rectangle rectangle;
    std::string name;
    std::string comment;
  };
  class Node : public GraphObj {
   public:
    explicit Node(int h) : handle(h) {}
    int Finished(VYN_network* network, int submodel) override;
    int handle;
  };
  class Submodel : public GraphObj {
   public:
    explicit Submodel(int h) : handle(h) {}
    int Finished(VYN_network* network, int submodel) override;
    int handle;
  };
  class TextBox : public GraphObj {
   public:
    int Finished(VYN_network* network, int submodel) override;
  };

 private:
  using Handler = std::unique_ptr<XmlDelegator<XmlPelixLoader>>;
  using Event = XmlDelegator<XmlPelixLoader>::Event;
  using Link = std::pair<std::string, std::string>;  // title, path

  void CreateBinding(Handler& handler, const char* name, Event start, Event end, Event list,
                     int flags);
  void CreatePositionBinding(Handler& handler, const char* name, Event end);
  void CreateFontBinding(Handler& handler);
  void InitObjectBinding(Handler& handler);
  void InitModelBinding(Handler& handler);
  void InitIconBinding(Handler& handler);
  static void AddChild(const Handler& parent, const Handler& child, int flags);
  static void AddAttribute(const Handler& handler, const char* name, bool required);

  void EnterObject(std::unique_ptr<GraphObj> object);
  void LeaveObject();
  GraphObj* TopObject() const;
  Node* TopNode() const;
  // The node of the node object on top, and its diagnosis extension; null
  // when there is none.
  VYN_node* CurrentNode() const;
  VYN_extraDefinition* CurrentExtra() const;
  // The submodel that new nodes, submodels and text boxes go into; -2 when
  // none.
  int CurrentSubmodel() const;
  void AddLink(IXmlReader* reader, std::vector<Link>& links);
  // Stops the parse with the text of VYN_OUT_OF_MEMORY when res says memory
  // ran out; true otherwise.
  bool Kept(IXmlReader* reader, int res);
  // The rectangle of the four gathered integers (left, top, right, bottom):
  // the saver writes it back as they stand, smaller corners first, where
  // each axis's centre and size fit an int; an axis that does not fit is
  // clamped (see AxisFromCorners). False (and stopped) unless there are
  // exactly four.
  bool GetPosition(IXmlReader* reader, VYN_rectangle& rectangle);

  void PelixStart(IXmlReader* reader);
  void PelixEnd(IXmlReader* reader);
  void PelixCommentEnd(IXmlReader* reader);
  void NodeStart(IXmlReader* reader);
  void NodeEnd(IXmlReader* reader);
  void SubmodelStart(IXmlReader* reader);
  void SubmodelEnd(IXmlReader* reader);
  void TextBoxStart(IXmlReader* reader);
  void TextBoxEnd(IXmlReader* reader);
  void PositionStart(IXmlReader* reader);
  void PositionListItem(IXmlReader* reader);
  void PositionEnd(IXmlReader* reader);
  void WindowEnd(IXmlReader* reader);
  void PlateStart(IXmlReader* reader);
  void PlateEnd(IXmlReader* reader);
  void NameEnd(IXmlReader* reader);
  void CaptionEnd(IXmlReader* reader);
  void CommentEnd(IXmlReader* reader);
  void FontStart(IXmlReader* reader);
  void InteriorStart(IXmlReader* reader);
  void OutlineStart(IXmlReader* reader);
  void StateStart(IXmlReader* reader);
  void StateEnd(IXmlReader* reader);
  void StateFixEnd(IXmlReader* reader);
  void StateCommentEnd(IXmlReader* reader);
  void NodeLinkStart(IXmlReader* reader);
  void StateLinkStart(IXmlReader* reader);
  void NodeQuestionEnd(IXmlReader* reader);

  std::vector<int> submodels;  // innermost last
  std::vector<std::unique_ptr<GraphObj>> objects;  // innermost last
  std::vector<long long> positionValues;
  std::vector<Link> nodeLinks;
  std::vector<Link> stateLinks;
  XmlOutcomeFinder outcomeFinder;  // the states named in node elements
  int currentState = -1;
  int plateLeftWidth = 0;
  int plateRightWidth = 0;
  VYN_network* network;
  const XmlIdentifierMap& ids;
  IXmlReader* reader;
  bool complete = true;  // false when memory ran out in the constructor

  Handler root;
  Handler networkComment;
  Handler node;
  Handler submodel;
  Handler textbox;
  Handler position;
  Handler window;
  Handler objectComment;
  Handler arcComment;
  Handler arcFormat;
  Handler defComment;
  Handler costComment;
  Handler name;
  Handler caption;
  Handler font;
  Handler textBoxFont;
  Handler outline;
  Handler interior;
  Handler barchart;
  Handler state;
  Handler nodeLink;
  Handler stateLink;
  Handler fix;
  Handler stateComment;
  Handler question;
  Handler diagAutoFormat;
  Handler qualColors;
  Handler plate;
};

// A new loader for the network, its bindings made through the reader; null
// when the reader or network is null or memory runs out. Released with
// Delete.
XmlPelixLoader* XmlCreatePelixLoader(IXmlReader* reader, VYN_network* network,
                                     const XmlIdentifierMap& ids);

#endif
