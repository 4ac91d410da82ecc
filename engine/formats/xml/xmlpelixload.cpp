/*
 * Loads the screen layout of a network from a "pelix" XML element into a network that already
 * holds the nodes it names. The constructor builds one binding per element kind, wires which
 * children and attributes each may have, and attaches start, end and list-item handlers. While
 * parsing, every node, submodel and text box is pushed on an object stack as a GraphObj; its child
 * elements fill that object's fields, and its end handler pops it and calls Finished to write them
 * into the model. A second stack holds the enclosing submodels, starting with the main one, and
 * the per-state handlers rely on the state index set by the latest state start.
 */
#include "formats/xml/xmlpelixload.h"

#include "formats/text/fileformat.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/submodel.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

namespace {

// Appends the element's text with the backslash pairs resolved, each newline
// stored as a carriage return and a newline.
void GetUnescapedContent(IXmlReader* reader, std::string& target) {
  // Adds to `target` rather than replacing it, so callers can append to text they already hold;
  // "a\nb" becomes "a\r\nb".
  std::string text;
  reader->GetUnescapedContent(text);
  for (char c : text) {
    if (c == '\n') target += '\r';
    target += c;
  }
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The fault-name format of the attribute `faultnameformat`: `fallback` when
// empty or absent; -1 (the parse stopped) for an unknown word.
int ExtractSpecNameFmt(IXmlReader* reader, int fallback) {
  // An absent attribute reads as empty here, which selects `fallback`.
  std::string word;
  reader->GetAttribute("faultnameformat", word);
  if (word.empty()) return fallback;
  if (word == "node") return VYN_SHOWAS_NODE;
  if (word == "state") return VYN_SHOWAS_STATE;
  if (word == "nodestate") return VYN_SHOWAS_NODESTATE;
  if (word == "user") return VYN_SHOWAS_USER;
  if (word == "inherit") return VYN_SHOWAS_INHERIT;
  // Any other word, including one that differs only in case, ends the parse.
  reader->StopParse(("Invalid fault name format: " + Quoted(word)).c_str());
  return -1;
}

// The attribute `color`, six hexadecimal digits rrggbb, as the model's
// 0x00BBGGRR; false (the parse stopped) for anything else.
bool ExtractColor(IXmlReader* reader, int& color) {
  std::string text;
  reader->GetAttribute("color", text);
  char* end = nullptr;
  // strtol is only called on exactly six characters; `end` then shows whether all six were
  // hexadecimal digits.
  const long value = text.size() == 6 ? std::strtol(text.c_str(), &end, 16) : 0;
  if (text.size() != 6 || end != text.c_str() + 6) {
    reader->StopParse("Color specification 'rrggbb' expected");
    return false;
  }
  // Red moves from the high byte to the low byte and blue the other way: "ff8000" gives 0xFF8000,
  // stored as 0x0080FF.
  const long rgb = value & 0xFFFFFF;
  color = static_cast<int>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
  return true;
}

// The largest corner coordinate kept, far beyond what a rectangle of ints
// has.
constexpr long long kCornerLimit = 1LL << 61;

// Values outside the int range go to its nearest limit: 3000000000 becomes INT_MAX.
long long ClampToInt(long long value) { return std::clamp<long long>(value, INT_MIN, INT_MAX); }

// True only when clamping leaves the value unchanged, so 3000000000 does not fit.
bool FitsInt(long long value) { return value == ClampToInt(value); }

// One axis of a rectangle read as its corners a and b: the centre (the
// smaller corner plus half the size, so that the saver's corner, centre
// minus half the size, is the corner read whatever the signs and the
// parity) and the size. An axis whose centre and size fit an int is kept
// as read, corners beyond the int range included (the saver writes those
// for rectangles near the int limits). Otherwise its corners are clamped
// to the int range, and a size still above INT_MAX (corners of opposite
// signs far apart) is cut to INT_MAX about the same centre.
void AxisFromCorners(long long a, long long b, int& centre, int& size) {
  // Taking the smaller corner first makes the result the same whichever corner the file lists
  // first.
  long long low = std::min(a, b);
  long long high = std::max(a, b);
  // For corners 3 and 10 the centre is 3 + 3 = 6 and the size 7; the saver's corner 6 - 3 gives 3
  // back. For -7 and 0 the centre is -4, and -4 - 3 gives -7.
  if (!FitsInt(low + (high - low) / 2) || !FitsInt(high - low)) {
    low = ClampToInt(low);
    // For corners -3000000000 and 3000000000 the size does not fit, so they become INT_MIN and
    // INT_MAX; the centre is then INT_MIN + 2147483647 = -1, and the size 4294967295 is cut to
    // INT_MAX below.
    high = ClampToInt(high);
  }
  centre = static_cast<int>(low + (high - low) / 2);
  size = static_cast<int>(std::min<long long>(high - low, INT_MAX));
}

// The plate belongs to the network's temporal extension, which the network
// part of the file made when it gave a node a temporal type. A network
// without one has no plate to place: the rectangle is dropped.
void StorePlate(VYN_network* network, const VYN_rectangle& rectangle, int left, int right) {
  // FindDbn yields the temporal extension or null; with null nothing is stored and no error is
  // reported.
  VYN_dbnImpl* extension = network != nullptr ? network->FindDbn() : nullptr;
  if (extension != nullptr) extension->SetPlatePosition(rectangle, left, right);
}

}  // namespace

// Screen objects

int XmlPelixLoader::GraphObj::Finished(VYN_network*, int) { return VYN_NO_ERROR; }

// Called when the node element ends, so the position, name, font, interior and outline children
// have already filled the fields copied here.
int XmlPelixLoader::Node::Finished(VYN_network* net, int) {
  VYN_node* n = net != nullptr ? net->GetNode(handle) : nullptr;
  // A node missing from the network, or one without info, is skipped without an error.
  if (n == nullptr || n->Info() == nullptr) return VYN_NO_ERROR;
  VYN_screenInfo& screen = n->Info()->screenInfo;
  screen.position = rectangle;
  screen.color = interiorColor;
  screen.fontColor = fontColor;
  screen.borderColor = outlineColor;
  screen.borderThickness = outlineWidth;
  const int res = n->Info()->header.SetName(name.c_str());
  // The comment is only set when the name succeeded; the first failure is returned to LeaveObject.
  return res != VYN_NO_ERROR ? res : n->Info()->header.SetComment(comment.c_str());
}

// `sub` is ignored: the submodel's own handle is used, though LeaveObject runs before its entry
// leaves the submodel stack.
int XmlPelixLoader::Submodel::Finished(VYN_network* net, int) {
  VYN_submodel* s = net != nullptr ? net->Submodels().GetSubmodel(handle) : nullptr;
  if (s == nullptr) return VYN_NO_ERROR;
  s->screenInfo.position = rectangle;
  s->screenInfo.color = interiorColor;
  s->screenInfo.fontColor = fontColor;
  s->screenInfo.borderColor = outlineColor;
  s->screenInfo.borderThickness = outlineWidth;
  const int res = s->header.SetName(name.c_str());
  return res != VYN_NO_ERROR ? res : s->header.SetComment(comment.c_str());
}

// Text boxes are not pushed on the submodel stack, so `sub` is the submodel that encloses the box.
int XmlPelixLoader::TextBox::Finished(VYN_network* net, int sub) {
  VYN_submodel* s = net != nullptr ? net->Submodels().GetSubmodel(sub) : nullptr;
  if (s == nullptr) return VYN_NO_ERROR;
  VYN_textBoxList& boxes = s->textBoxes;
  int res = boxes.rectangles.Add(rectangle);
  if (res != VYN_NO_ERROR) return res;
  // The two lists stay parallel.
  res = boxes.texts.Add(name.c_str());
  // Removes the rectangle just added when its text could not be stored, so each rectangle keeps
  // its text at the same position.
  if (res != VYN_NO_ERROR) boxes.rectangles.Delete(boxes.rectangles.NumItems() - 1);
  return res;
}

// Bindings

XmlPelixLoader* XmlCreatePelixLoader(IXmlReader* reader, VYN_network* network,
                                     const XmlIdentifierMap& ids) {
  // Either null argument yields no loader rather than a partly usable one.
  if (reader == nullptr || network == nullptr) return nullptr;
  try {
    std::unique_ptr<XmlPelixLoader> loader(new XmlPelixLoader(reader, network, ids));
    // An incomplete loader is destroyed by the unique_ptr before null is returned.
    if (!loader->IsComplete()) return nullptr;
    return loader.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void XmlPelixLoader::CreateBinding(Handler& handler, const char* element, Event start, Event end,
                                   Event list, int flags) {
  // The nothrow new leaves `handler` null when allocation fails; AddChild and AddAttribute then do
  // nothing, and IsComplete reports the gap.
  handler.reset(new (std::nothrow) XmlDelegator<XmlPelixLoader>(reader, this, element, flags, start, end, list));
}

void XmlPelixLoader::CreatePositionBinding(Handler& handler, const char* element, Event end) {
  // Position and window share a start handler that empties the value list, and a list-item handler
  // that reads the four corners into it.
  CreateBinding(handler, element, &XmlPelixLoader::PositionStart, end,
                &XmlPelixLoader::PositionListItem, XMLBIND_INHERIT);
}

void XmlPelixLoader::CreateFontBinding(Handler& handler) {
  CreateBinding(handler, "font", &XmlPelixLoader::FontStart, nullptr, nullptr, XMLBIND_INHERIT);
  // The font start handler reads only the colour; the other attributes are declared so that the
  // element is accepted.
  AddAttribute(handler, "name", true);
  AddAttribute(handler, "size", true);
  AddAttribute(handler, "color", true);
  AddAttribute(handler, "bold", false);
  AddAttribute(handler, "italic", false);
}

void XmlPelixLoader::AddChild(const Handler& parent, const Handler& child, int flags) {
  // Null handlers or bindings are skipped so that wiring can continue after an allocation failure.
  if (parent != nullptr && child != nullptr && parent->GetBinding() != nullptr) {
    parent->GetBinding()->AddChild(child->GetBinding(), flags);
  }
}

void XmlPelixLoader::AddAttribute(const Handler& handler, const char* attribute, bool required) {
  if (handler != nullptr && handler->GetBinding() != nullptr) {
    handler->GetBinding()->AddAttribute(attribute, required);
  }
}

void XmlPelixLoader::InitObjectBinding(Handler& handler) {
  // Every node, submodel and text box requires a position and may have one comment.
  AddChild(handler, objectComment, 0);
  AddChild(handler, position, XMLCHILD_REQUIRED);
}

void XmlPelixLoader::InitModelBinding(Handler& handler) {
  // Shared by the root and by submodels, so submodels can nest nodes, text boxes and further
  // submodels.
  AddChild(handler, node, XMLCHILD_REPEATABLE);
  AddChild(handler, submodel, XMLCHILD_REPEATABLE);
  AddChild(handler, textbox, XMLCHILD_REPEATABLE);
}

void XmlPelixLoader::InitIconBinding(Handler& handler) {
  // Nodes and submodels share the icon layout: an id, a name, a font, an interior and an outline,
  // all required.
  InitObjectBinding(handler);
  AddAttribute(handler, "id", true);
  AddChild(handler, name, XMLCHILD_REQUIRED);
  AddChild(handler, font, XMLCHILD_REQUIRED);
  AddChild(handler, interior, XMLCHILD_REQUIRED);
  AddChild(handler, outline, XMLCHILD_REQUIRED);
}

XmlPelixLoader::XmlPelixLoader(IXmlReader* r, VYN_network* net, const XmlIdentifierMap& map)
    : network(net), ids(map), reader(r) {
  const int inherit = XMLBIND_INHERIT;
  using L = XmlPelixLoader;
  // Only the root binding is created with flags 0; every other binding gets XMLBIND_INHERIT.
  CreateBinding(root, "pelix", &L::PelixStart, &L::PelixEnd, nullptr, 0);
  // Three bindings share the element name "comment": this one under the root goes to the network
  // header, the object one to the current object, the state one to the current state.
  CreateBinding(networkComment, "comment", nullptr, &L::PelixCommentEnd, nullptr, inherit);
  CreateBinding(node, "node", &L::NodeStart, &L::NodeEnd, nullptr, inherit);
  CreateBinding(submodel, "submodel", &L::SubmodelStart, &L::SubmodelEnd, nullptr, inherit);
  CreateBinding(textbox, "textbox", &L::TextBoxStart, &L::TextBoxEnd, nullptr, inherit);
  CreatePositionBinding(position, "position", &L::PositionEnd);
  CreatePositionBinding(window, "window", &L::WindowEnd);
  CreateBinding(objectComment, "comment", nullptr, &L::CommentEnd, nullptr, inherit);
  // Elements bound without handlers, such as this one, are accepted with their declared attributes
  // but nothing is taken from them.
  CreateBinding(arcComment, "arccomment", nullptr, nullptr, nullptr, inherit);
  CreateBinding(arcFormat, "arcformat", nullptr, nullptr, nullptr, inherit);
  CreateBinding(defComment, "defcomment", nullptr, nullptr, nullptr, inherit);
  CreateBinding(costComment, "costcomment", nullptr, nullptr, nullptr, inherit);
  CreateBinding(name, "name", nullptr, &L::NameEnd, nullptr, inherit);
  CreateBinding(caption, "caption", nullptr, &L::CaptionEnd, nullptr, inherit);
  CreateFontBinding(font);
  CreateFontBinding(textBoxFont);
  AddAttribute(textBoxFont, "align", false);
  CreateBinding(outline, "outline", &L::OutlineStart, nullptr, nullptr, inherit);
  CreateBinding(interior, "interior", &L::InteriorStart, nullptr, nullptr, inherit);
  CreateBinding(barchart, "barchart", nullptr, nullptr, nullptr, inherit);
  CreateBinding(state, "state", &L::StateStart, &L::StateEnd, nullptr, inherit);
  // Two "link" bindings keep node links and state links in separate lists, each stored when its
  // element ends.
  CreateBinding(nodeLink, "link", &L::NodeLinkStart, nullptr, nullptr, inherit);
  CreateBinding(stateLink, "link", &L::StateLinkStart, nullptr, nullptr, inherit);
  CreateBinding(fix, "fix", nullptr, &L::StateFixEnd, nullptr, inherit);
  CreateBinding(stateComment, "comment", nullptr, &L::StateCommentEnd, nullptr, inherit);
  CreateBinding(question, "question", nullptr, &L::NodeQuestionEnd, nullptr, inherit);
  CreateBinding(diagAutoFormat, "diagautoformat", nullptr, nullptr, nullptr, inherit);
  CreateBinding(qualColors, "qualcolors", nullptr, nullptr, nullptr, inherit);
  // The plate shares PositionListItem, so its content is read as four corners just as a position
  // is.
  CreateBinding(plate, "plate", &L::PlateStart, &L::PlateEnd, &L::PositionListItem, inherit);

  // Optional root attributes; only the fault name format among them is read by PelixStart.
  for (const char* a : {"app", "faultnameformat", "arccolor", "costarccolor", "arcwidth", "costarcwidth"}) {
    AddAttribute(root, a, false);
  }
  AddAttribute(root, "version", true);
  AddAttribute(root, "name", true);
  InitModelBinding(root);
  AddChild(root, networkComment, 0);
  AddChild(root, arcComment, XMLCHILD_REPEATABLE);
  AddChild(root, arcFormat, XMLCHILD_REPEATABLE);
  AddChild(root, diagAutoFormat, 0);
  AddChild(root, qualColors, 0);
  AddChild(root, plate, 0);

  InitIconBinding(node);
  AddAttribute(node, "faultnameformat", false);
  AddChild(node, defComment, XMLCHILD_REPEATABLE);
  AddChild(node, costComment, XMLCHILD_REPEATABLE);
  AddChild(node, barchart, 0);
  AddChild(node, state, XMLCHILD_REPEATABLE);
  AddChild(node, nodeLink, XMLCHILD_REPEATABLE);
  AddChild(node, question, 0);

  InitIconBinding(submodel);
  InitModelBinding(submodel);
  AddChild(submodel, window, 0);

  InitObjectBinding(textbox);
  AddChild(textbox, caption, XMLCHILD_REQUIRED);
  AddChild(textbox, textBoxFont, XMLCHILD_REQUIRED);

  // Both arc elements name a parent and a child and may carry an order and a cost; arcformat also
  // requires a width and a colour.
  for (const Handler* arc : {&arcComment, &arcFormat}) {
    AddAttribute(*arc, "parent", true);
    AddAttribute(*arc, "child", true);
    AddAttribute(*arc, "order", false);
    AddAttribute(*arc, "cost", false);
  }
  AddAttribute(arcFormat, "width", true);
  AddAttribute(arcFormat, "color", true);
  for (const Handler* table : {&defComment, &costComment}) {
    AddAttribute(*table, "row", true);
    AddAttribute(*table, "col", true);
  }
  AddAttribute(outline, "color", true);
  AddAttribute(outline, "width", false);
  AddAttribute(interior, "color", true);
  for (const char* a : {"active", "width", "height"}) AddAttribute(barchart, a, false);
  AddAttribute(state, "id", true);
  AddAttribute(state, "globalid", false);
  AddAttribute(state, "faultname", false);
  AddChild(state, stateLink, XMLCHILD_REPEATABLE);
  AddChild(state, fix, 0);
  AddChild(state, stateComment, 0);
  for (const Handler* link : {&nodeLink, &stateLink}) {
    AddAttribute(*link, "title", true);
    AddAttribute(*link, "path", true);
  }
  for (const char* a : {"target", "targetnr", "observation", "observationnr", "auxiliary"}) {
    AddAttribute(diagAutoFormat, a, true);
  }
  for (const char* a : {"left", "center", "right"}) AddAttribute(qualColors, a, true);
  AddAttribute(qualColors, "blend", false);
  AddAttribute(plate, "leftwidth", true);
  AddAttribute(plate, "rightwidth", true);

  // Seeds the submodel stack with the main submodel only, so top-level nodes, submodels and text
  // boxes are placed in it.
  const VYN_submodelHandler& handler = network->Submodels();
  for (int h = handler.GetFirstSubmodel(); h >= 0; h = handler.GetNextSubmodel(h)) {
    if (h != VYN_MAIN_SUBMODEL) continue;
    try {
      // A failed push marks the loader incomplete, and XmlCreatePelixLoader then discards it.
      submodels.push_back(h);
    } catch (const std::bad_alloc&) {
      complete = false;
    }
    break;
  }
}

XmlPelixLoader::~XmlPelixLoader() = default;

// The loader is made with new in XmlCreatePelixLoader, and Delete is how its holder releases it.
void XmlPelixLoader::Delete() { delete this; }

IXmlBinding* XmlPelixLoader::GetPelixRoot() { return root != nullptr ? root->GetBinding() : nullptr; }

bool XmlPelixLoader::IsComplete() const {
  // Every handler and its binding must exist, since any missing one leaves an element the parse
  // would reject or drop.
  for (const Handler* h :
       {&root, &networkComment, &node, &submodel, &textbox, &position, &window, &objectComment, &arcComment,
        &arcFormat, &defComment, &costComment, &name, &caption, &font, &textBoxFont, &outline, &interior,
        &barchart, &state, &nodeLink, &stateLink, &fix, &stateComment, &question, &diagAutoFormat,
        &qualColors, &plate}) {
    if (*h == nullptr || (*h)->GetBinding() == nullptr) return false;
  }
  // False as well when the main submodel could not be pushed in the constructor.
  return complete;
}

// Object and submodel stacks

void XmlPelixLoader::EnterObject(std::unique_ptr<GraphObj> object) { objects.push_back(std::move(object)); }

void XmlPelixLoader::LeaveObject() {
  if (objects.empty()) return;
  // Finished runs before the pop, with the current submodel, so a text box is added to the
  // submodel that encloses it.
  const int res = objects.back()->Finished(network, CurrentSubmodel());
  objects.pop_back();
  // Only an out-of-memory result stops the parse; any other error from Finished is dropped.
  Kept(reader, res);
}

bool XmlPelixLoader::Kept(IXmlReader* r, int res) {
  // Every other result, errors included, counts as kept.
  if (res != VYN_OUT_OF_MEMORY) return true;
  r->StopParse(XmlOutOfMemoryText());
  return false;
}

XmlPelixLoader::GraphObj* XmlPelixLoader::TopObject() const {
  return objects.empty() ? nullptr : objects.back().get();
}

// Null when the top object is a submodel or a text box, so the node-only handlers act only
// directly inside a node element.
XmlPelixLoader::Node* XmlPelixLoader::TopNode() const { return dynamic_cast<Node*>(TopObject()); }

VYN_node* XmlPelixLoader::CurrentNode() const {
  const Node* top = TopNode();
  return top != nullptr ? network->GetNode(top->handle) : nullptr;
}

VYN_extraDefinition* XmlPelixLoader::CurrentExtra() const {
  VYN_node* n = CurrentNode();
  return n != nullptr ? n->ExtraDefinition() : nullptr;
}

// With the stack empty the result is VYN_OUT_OF_RANGE, which callers test with `>= 0`.
int XmlPelixLoader::CurrentSubmodel() const { return submodels.empty() ? VYN_OUT_OF_RANGE : submodels.back(); }

// Handlers

void XmlPelixLoader::PelixStart(IXmlReader* r) {
  std::string version;
  r->GetAttribute("version", version);
  // Returns early when the file's version does not pass CheckVersion against "1.0".
  if (!CheckVersion(r, version.c_str(), "1.0")) return;
  std::string title;
  r->GetAttribute("name", title);
  // An empty or absent name leaves the network header's name as it was.
  if (!title.empty() && !Kept(r, network->Header().SetName(title.c_str()))) return;
  const int format = ExtractSpecNameFmt(r, VYN_SHOWAS_USER);
  if (format < 0) return;
  // Only the root rejects "inherit"; nodes use it as their fallback.
  if (format == VYN_SHOWAS_INHERIT) {
    r->StopParse("Inherited fault name format not allowed here");
    return;
  }
  network->faultNameFormat = format;
}

void XmlPelixLoader::PelixEnd(IXmlReader*) {}

void XmlPelixLoader::PelixCommentEnd(IXmlReader* r) {
  std::string text;
  GetUnescapedContent(r, text);
  Kept(r, network->Header().SetComment(text.c_str()));
}

void XmlPelixLoader::NodeStart(IXmlReader* r) {
  std::string id;
  r->GetAttribute("id", id);
  const auto found = ids.find(id.c_str());
  // The file names nodes by identifier; `ids` gives each one's handle in the network, and an
  // unknown identifier ends the parse.
  VYN_node* n = found != ids.end() ? network->GetNode(found->second) : nullptr;
  if (n == nullptr) {
    r->StopParse(("Node " + Quoted(id) + " doesn't exist in MARVO network").c_str());
    return;
  }
  const int sub = CurrentSubmodel();
  // Moves the node into the submodel whose element encloses it.
  if (sub >= 0) n->SetSubmodel(sub);
  EnterObject(std::unique_ptr<GraphObj>(new Node(found->second)));
  // Clears the previous node's links so that they are not attached to this node as well.
  nodeLinks.clear();
  const int format = ExtractSpecNameFmt(r, VYN_SHOWAS_INHERIT);
  // A negative format means the parse has already stopped, and the node keeps its setting.
  if (format >= 0 && n->ExtraDefinition() != nullptr) {
    n->ExtraDefinition()->SetShowAs(static_cast<vyn_showAsType>(format));
  }
}

void XmlPelixLoader::NodeEnd(IXmlReader*) {
  VYN_node* n = CurrentNode();
  if (n != nullptr && n->Info() != nullptr) {
    for (const Link& link : nodeLinks) {
      // The links gathered from this node's link children are attached only now, once all of them
      // have been read.
      if (!Kept(reader, n->Info()->documentation.AddDocument(link.first.c_str(), link.second.c_str()))) return;
    }
  }
  LeaveObject();
}

void XmlPelixLoader::SubmodelStart(IXmlReader* r) {
  std::string id;
  r->GetAttribute("id", id);
  const int parent = CurrentSubmodel();
  // An identifier already in use is the file's error, reported here with its
  // place rather than by the tree.
  const bool taken = network->Submodels().FindSubmodel(id.c_str()) >= 0;
  // A submodel is created only when there is a parent on the stack, the identifier is free, and
  // TakesFileIdentifier accepts it.
  const int handle = parent >= 0 && !taken && VYN_fileFormat::TakesFileIdentifier(id.c_str())
                         ? network->Submodels().CreateSubmodel(parent, id.c_str())
                         : VYN_OUT_OF_RANGE;
  if (handle < 0) {
    // An out-of-memory handle ends the parse with the memory message instead of the message below.
    if (!Kept(r, handle)) return;
    // An identifier that is not taken (logged) or already in use, or no
    // submodel to put it in.
    r->StopParse(("Can't create submodel: " + Quoted(id)).c_str());
    return;
  }
  // Pushed on both stacks: children go into this submodel until SubmodelEnd pops it.
  submodels.push_back(handle);
  EnterObject(std::unique_ptr<GraphObj>(new Submodel(handle)));
}

void XmlPelixLoader::SubmodelEnd(IXmlReader*) {
  // LeaveObject runs first, while this submodel is still on top of the submodel stack.
  LeaveObject();
  if (!submodels.empty()) submodels.pop_back();
}

void XmlPelixLoader::TextBoxStart(IXmlReader*) { EnterObject(std::unique_ptr<GraphObj>(new TextBox())); }

void XmlPelixLoader::TextBoxEnd(IXmlReader*) { LeaveObject(); }

void XmlPelixLoader::PositionStart(IXmlReader*) { positionValues.clear(); }

void XmlPelixLoader::PositionListItem(IXmlReader* r) {
  // A fifth item stops the parse; fewer than four is caught later by GetPosition.
  if (positionValues.size() >= 4) {
    r->StopParse("Exactly 4 integers expected");
    return;
  }
  const std::string& item = r->GetContent();
  char* end = nullptr;
  const long long value = std::strtoll(item.c_str(), &end, 10);
  // An empty item or one with trailing characters is rejected; the message counts elements from 1.
  if (item.empty() || end != item.c_str() + item.size()) {
    r->StopParse(
        ("Can't read list of integers, failed at element " + VYN_FormatNumber("%zu", positionValues.size() + 1))
            .c_str());
    return;
  }
  // Corners are kept beyond the int range: the saver writes a rectangle at
  // the int limits with such corners. The limit keeps sums and differences
  // within 64 bits.
  positionValues.push_back(std::clamp(value, -kCornerLimit, kCornerLimit));
}

bool XmlPelixLoader::GetPosition(IXmlReader* r, VYN_rectangle& rect) {
  // The values come from the last position, window or plate element, each of whose start clears
  // the list.
  if (positionValues.size() != 4) {
    r->StopParse("Error while reading object position");
    return false;
  }
  // Corners given the other way round make the same rectangle.
  AxisFromCorners(positionValues[0], positionValues[2], rect.center_X, rect.width);
  AxisFromCorners(positionValues[1], positionValues[3], rect.center_Y, rect.height);
  return true;
}

void XmlPelixLoader::PositionEnd(IXmlReader* r) {
  VYN_rectangle rect;
  if (!GetPosition(r, rect)) return;
  // Applied to whichever object is on top, which Finished later writes into the model.
  if (GraphObj* top = TopObject()) top->rectangle = rect;
}

void XmlPelixLoader::WindowEnd(IXmlReader* r) {
  VYN_rectangle rect;
  if (!GetPosition(r, rect)) return;
  // A submodel's window is read before SubmodelEnd pops it, so CurrentSubmodel is that submodel.
  VYN_submodel* s = network->Submodels().GetSubmodel(CurrentSubmodel());
  if (s != nullptr) s->window = rect;
}

void XmlPelixLoader::PlateStart(IXmlReader* r) {
  // Both widths default to 0; when either read fails the handler returns before clearing the
  // position list.
  if (!r->GetAttribute("leftwidth", plateLeftWidth, 0)) return;
  if (!r->GetAttribute("rightwidth", plateRightWidth, 0)) return;
  positionValues.clear();
}

void XmlPelixLoader::PlateEnd(IXmlReader* r) {
  VYN_rectangle rect;
  if (!GetPosition(r, rect)) return;
  StorePlate(network, rect, plateLeftWidth, plateRightWidth);
}

void XmlPelixLoader::NameEnd(IXmlReader* r) {
  // Appends, so several name texts for one object are joined.
  if (GraphObj* top = TopObject()) GetUnescapedContent(r, top->name);
}

// A text box's caption is kept as its name, which TextBox::Finished stores as the box's text.
void XmlPelixLoader::CaptionEnd(IXmlReader* r) { NameEnd(r); }

void XmlPelixLoader::CommentEnd(IXmlReader* r) {
  if (GraphObj* top = TopObject()) GetUnescapedContent(r, top->comment);
}

void XmlPelixLoader::FontStart(IXmlReader* r) {
  if (GraphObj* top = TopObject()) ExtractColor(r, top->fontColor);
}

void XmlPelixLoader::InteriorStart(IXmlReader* r) {
  if (GraphObj* top = TopObject()) ExtractColor(r, top->interiorColor);
}

void XmlPelixLoader::OutlineStart(IXmlReader* r) {
  GraphObj* top = TopObject();
  if (top == nullptr) return;
  int width = 0;
  // An absent width keeps the object's current outline width, which must still be at least 1.
  if (!r->GetAttribute("width", width, top->outlineWidth)) return;
  if (width < 1) {
    r->StopParse("Invalid width attribute");
    return;
  }
  top->outlineWidth = width;
  ExtractColor(r, top->outlineColor);
}

void XmlPelixLoader::StateStart(IXmlReader* r) {
  std::string id;
  r->GetAttribute("id", id);
  VYN_node* n = CurrentNode();
  VYN_nodeDefinition* definition = n != nullptr ? n->Definition() : nullptr;
  const int count = definition != nullptr ? definition->GetNumberOfOutcomes() : 0;
  VYN_idArray* outcomes = count > 0 ? definition->GetOutcomesNames() : nullptr;
  // A node with no outcomes, or one without outcome names, cannot take state information.
  if (count <= 0 || outcomes == nullptr) {
    r->StopParse(("unexpected state info : " + Quoted(id)).c_str());
    return;
  }
  // CurrentNode being non-null means TopNode is too; its handle keys the finder's per-node index.
  const int index = outcomeFinder.Find(TopNode()->handle, definition, id);
  if (index < 0) {
    r->StopParse(("Invalid state id: " + Quoted(id)).c_str());
    return;
  }
  VYN_extraDefinition* extra = n->ExtraDefinition();
  std::string text;
  r->GetAttribute("globalid", text);
  // An empty globalid leaves the label unchanged, as an empty faultname below leaves the fault
  // name.
  if (!text.empty() && extra != nullptr && !Kept(r, extra->SetLabel(index, text.c_str()))) return;
  r->GetAttribute("faultname", text);
  if (!text.empty() && extra != nullptr && !Kept(r, extra->SetFaultName(index, text.c_str()))) return;
  stateLinks.clear();
  // Later handlers inside this state (links, fix, comment, end) address the outcome through this
  // index.
  currentState = index;
}

void XmlPelixLoader::StateEnd(IXmlReader*) {
  VYN_extraDefinition* extra = CurrentExtra();
  // The links of the state's link children are added to that outcome's documentation.
  VYN_documentation* documents = extra != nullptr ? extra->GetDocumentation(currentState) : nullptr;
  if (documents == nullptr) return;
  for (const Link& link : stateLinks) {
    if (!Kept(reader, documents->AddDocument(link.first.c_str(), link.second.c_str()))) return;
  }
}

void XmlPelixLoader::StateFixEnd(IXmlReader* r) {
  VYN_extraDefinition* extra = CurrentExtra();
  if (extra == nullptr) return;
  std::string text;
  GetUnescapedContent(r, text);
  // Repair text is stored for the state set by the latest StateStart.
  Kept(r, extra->SetStateRepairInfo(currentState, text.c_str()));
}

void XmlPelixLoader::StateCommentEnd(IXmlReader* r) {
  VYN_extraDefinition* extra = CurrentExtra();
  if (extra == nullptr) return;
  std::string text;
  GetUnescapedContent(r, text);
  // The state comment becomes the description of the outcome set by the latest StateStart.
  Kept(r, extra->SetStateDescription(currentState, text.c_str()));
}

void XmlPelixLoader::AddLink(IXmlReader* r, std::vector<Link>& links) {
  // Absent attributes give empty strings; the pair is stored only when the node or state ends.
  Link link;
  r->GetAttribute("title", link.first);
  r->GetAttribute("path", link.second);
  links.push_back(std::move(link));
}

void XmlPelixLoader::NodeLinkStart(IXmlReader* r) { AddLink(r, nodeLinks); }

void XmlPelixLoader::StateLinkStart(IXmlReader* r) { AddLink(r, stateLinks); }

void XmlPelixLoader::NodeQuestionEnd(IXmlReader* r) {
  VYN_extraDefinition* extra = CurrentExtra();
  if (extra == nullptr) return;
  // The question text is appended to the one the extra definition already holds.
  std::string text = extra->GetQuestion();
  GetUnescapedContent(r, text);
  Kept(r, extra->SetQuestion(text.c_str()));
}
