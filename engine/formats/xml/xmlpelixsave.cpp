/*
 * Writes the pelix section for one network through an IXmlWriter. WriteExtension stores the writer
 * and runs WriteSection, which pushes the section's attributes, opens the element, writes the
 * plate and the network comment, then walks the main submodel's tree with WriteModel. Attributes
 * are always pushed first and attach to the next element that is opened or written. A
 * std::bad_alloc thrown anywhere below WriteExtension ends the walk, and OutOfMemory then marks an
 * XmlWriter as failed. Nested submodels are written depth first from an explicit stack; each
 * submodel's nodes follow the network's partial order, and its text boxes come after them.
 */
#include "formats/xml/xmlpelixsave.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/submodel.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// The word of a fault-name format; null for a value outside 0 to 4.
const char* SpecNameFmt2Str(int format) {
  switch (format) {
    case VYN_SHOWAS_USER:
      return "user";
    case VYN_SHOWAS_NODE:
      return "node";
    case VYN_SHOWAS_STATE:
      return "state";
    case VYN_SHOWAS_NODESTATE:
      return "nodestate";
    case VYN_SHOWAS_INHERIT:
      return "inherit";
    default:
      return nullptr;
  }
}

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The plate's rectangle and widths, kept by the network's temporal extension;
// false without one.
bool FindPlate(const VYN_network* network, VYN_rectangle& rectangle, int& left, int& right) {
  const VYN_dbnImpl* extension = network->FindDbn();
  if (extension == nullptr) return false;
  extension->GetPlatePosition(rectangle, left, right);
  return true;
}

}  // namespace

XmlPelixSaver* XmlCreatePelixSaver(VYN_network* network) { return new (std::nothrow) XmlPelixSaver(network); }

XmlPelixSaver::XmlPelixSaver(VYN_network* net) : network(net) {}

void XmlPelixSaver::Delete() { delete this; }

void XmlPelixSaver::WriteExtension(IXmlWriter* w) {
  // A null writer or network writes nothing and fails nothing.
  if (w == nullptr || network == nullptr) return;
  // Stored so that every later step writes through it without passing it on.
  writer = w;
  try {
    WriteSection();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void XmlPelixSaver::OutOfMemory() {
  // The section is incomplete: the document must not replace its target.
  if (XmlWriter* x = dynamic_cast<XmlWriter*>(writer)) x->Fail(VYN_OUT_OF_MEMORY);
}

void XmlPelixSaver::FindMainModel() {
  // Reset on each save, so a network without the main submodel writes no submodels, nodes or text
  // boxes.
  mainModel = -1;
  const VYN_submodelHandler& handler = network->Submodels();
  for (int h = handler.GetFirstSubmodel(); h >= 0; h = handler.GetNextSubmodel(h)) {
    if (h == VYN_MAIN_SUBMODEL) {
      mainModel = h;
      return;
    }
  }
}

void XmlPelixSaver::WriteSection() {
  FindMainModel();
  // These attributes, pushed before OpenElement, belong to the "pelix" element itself.
  writer->PushAttribute("version", "1.0");
  writer->PushAttribute("app", "MARVO Nov  4 2009");
  writer->PushAttribute("name", OrEmpty(network->Header().GetName()));
  // A format outside the five words is written as the reader's default.
  const char* format = SpecNameFmt2Str(network->faultNameFormat);
  writer->PushAttribute("faultnameformat", format != nullptr ? format : "user");
  writer->OpenElement("pelix");

  // At most one plate is written: the scan stops at the first node of the plate temporal type,
  // whether or not FindPlate finds the temporal extension.
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    if (network->GetTemporalType(h) != VYN_TEMPORAL_PLATE) continue;
    VYN_rectangle rectangle;
    int left = 0;
    int right = 0;
    if (FindPlate(network, rectangle, left, right)) {
      // These two attributes attach to the "plate" element that WritePosition writes next.
      writer->PushAttribute("leftwidth", left);
      writer->PushAttribute("rightwidth", right);
      WritePosition(rectangle, "plate");
    }
    break;
  }

  const char* comment = network->Header().GetComment();
  if (!IsEmpty(comment)) writer->WriteElement("comment", comment, true);
  if (mainModel >= 0) WriteModel(mainModel);
  writer->CloseElement("pelix");
}

void XmlPelixSaver::WriteModel(int h) {
  // Depth first without recursion: nesting as deep as a file may give does
  // not grow the call stack.
  struct Frame {
    int handle;
    std::vector<int> inner;  // the submodels directly inside it
    std::size_t next;
  };
  const VYN_submodelHandler& handler = network->Submodels();
  // The nodes of each submodel (by slot), in the order of the document's
  // nodes (parents first), which is the order a read gives the handles: the
  // section then reads back and writes again to the same bytes.
  std::vector<std::vector<int>> nodesOf(static_cast<std::size_t>(handler.GetSlotCount()));
  const VYN_intArray& order = network->PartialOrdering();
  // A partial ordering that does not cover every node is treated as memory having run out: the
  // nodes it does hold are still written, but the document fails.
  if (order.NumItems() != network->GetNumberOfNodes()) OutOfMemory();
  for (int i = 0; i < order.NumItems(); ++i) {
    const int slot = handler.GetNodeSubmodel(order.Subscript(i));
    if (slot >= 0) nodesOf[static_cast<std::size_t>(slot)].push_back(order.Subscript(i));
  }
  const std::vector<int> none;  // for a handle that names no submodel
  // If listing the inner submodels runs out of memory, the document is marked failed and the frame
  // goes on with whatever was found.
  auto makeFrame = [this, &handler](int handle) {
    VYN_intArray found;
    if (handler.GetIncludedSubmodels(handle, found) == VYN_OUT_OF_MEMORY) OutOfMemory();
    Frame frame{handle, {}, 0};
    for (int i = 0; i < found.NumItems(); ++i) frame.inner.push_back(found[i]);
    return frame;
  };
  std::vector<Frame> frames;
  frames.push_back(makeFrame(h));
  while (!frames.empty()) {
    Frame& frame = frames.back();
    // Each pass either descends into the next inner submodel or, once all of them are done, writes
    // the frame's own nodes and text boxes and closes it. Example: main holding A, with B inside
    // A, gives open A, open B, B's contents, close B, A's contents, close A, then main's contents.
    if (frame.next < frame.inner.size()) {
      const int m = frame.inner[frame.next++];
      VYN_submodel* sub = handler.GetSubmodel(m);
      // A handle without a submodel is skipped before anything is pushed, so no attribute is left
      // dangling.
      if (sub == nullptr) continue;
      writer->PushAttribute("id", OrEmpty(sub->header.GetId()));
      writer->OpenElement("submodel");
      WriteIcon(sub->header, sub->screenInfo);
      WritePosition(sub->window, "window");
      // push_back may reallocate the vector, after which the reference `frame` would point at
      // freed memory.
      frames.push_back(makeFrame(m));  // `frame` is not used after this
      continue;
    }
    // Clearing the main submodel's bits turns the main submodel's own handle into slot 0.
    const std::size_t slot = static_cast<std::size_t>(frame.handle & ~VYN_MAIN_SUBMODEL);
    WriteNodesAndTextBoxes(frame.handle, frame.handle >= 0 && slot < nodesOf.size() ? nodesOf[slot] : none);
    // Read before the pop, which leaves only the root frame when this one was its only child.
    const bool inner = frames.size() > 1;
    frames.pop_back();
    if (inner) writer->CloseElement("submodel");
  }
}

void XmlPelixSaver::WriteNodesAndTextBoxes(int h, const std::vector<int>& nodes) {
  const VYN_submodelHandler& handler = network->Submodels();
  for (int handle : nodes) {
    VYN_node* node = network->GetNode(handle);
    if (node == nullptr) continue;
    writer->PushAttribute("id", OrEmpty(node->GetId()));
    const VYN_extraDefinition* extra = node->ExtraDefinition();
    if (extra != nullptr && extra->GetShowAs() != VYN_SHOWAS_INHERIT) {
      // A format without a word gets no attribute: it reads back as inherit.
      const char* format = SpecNameFmt2Str(extra->GetShowAs());
      if (format != nullptr) writer->PushAttribute("faultnameformat", format);
    }
    writer->OpenElement("node");
    WriteNode(node);
    writer->CloseElement("node");
  }
  VYN_submodel* sub = handler.GetSubmodel(h);
  if (sub == nullptr) return;
  const VYN_textBoxList& boxes = sub->textBoxes;
  // Only as many boxes as both lists hold are written; any surplus entries in the longer list are
  // dropped.
  const int count = boxes.texts.NumItems() < boxes.rectangles.NumItems() ? boxes.texts.NumItems()
                                                                           : boxes.rectangles.NumItems();
  for (int i = 0; i < count; ++i) WriteTextBox(boxes.texts.Subscript(i), boxes.rectangles.Subscript(i));
}

void XmlPelixSaver::WriteIcon(const VYN_header& header, const VYN_screenInfo& screen) {
  writer->WriteElement("name", header.GetName(), true);
  PushColorAttribute(screen.color);
  writer->WriteElement("interior", nullptr, false);
  PushColorAttribute(screen.borderColor);
  // A width of 1 is the loader's default outlineWidth, so it is left out.
  if (screen.borderThickness > 1) writer->PushAttribute("width", screen.borderThickness);
  writer->WriteElement("outline", nullptr, false);
  WriteFont(8, false, screen.fontColor);
  WritePosition(screen.position, nullptr);
  WriteComment(header);
}

void XmlPelixSaver::WriteFont(int size, bool bold, int color) {
  PushColorAttribute(color);
  writer->PushAttribute("name", "MS Sans Serif");
  writer->PushAttribute("size", size);
  if (bold) writer->PushAttribute("bold", true);
  writer->WriteElement("font", nullptr, false);
}

void XmlPelixSaver::WritePosition(const VYN_rectangle& rectangle, const char* name) {
  // In 64 bits: corners of extreme rectangles do not overflow. A negative
  // size spans its corners the other way round; they are written smaller
  // first, as the loader keeps them, so a second save writes the same text.
  const long long x0 = static_cast<long long>(rectangle.center_X) - rectangle.width / 2;
  const long long y0 = static_cast<long long>(rectangle.center_Y) - rectangle.height / 2;
  // Example: centre 10 and width 5 give 8 and 13. Centre 0 and width -4 give x0 = 2 and x1 = -2,
  // which are written as -2 and 2.
  const long long x1 = x0 + rectangle.width;
  const long long y1 = y0 + rectangle.height;
  const std::string text =
      VYN_FormatNumber("%lld %lld %lld %lld", std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  writer->WriteElement(name != nullptr ? name : "position", text.c_str(), false);
}

void XmlPelixSaver::WriteTextBox(const char* text, const VYN_rectangle& rectangle) {
  writer->OpenElement("textbox");
  writer->WriteElement("caption", text, true);
  WriteFont(10, true, 0);
  WritePosition(rectangle, nullptr);
  writer->CloseElement("textbox");
}

void XmlPelixSaver::WriteComment(const VYN_header& header) {
  if (!IsEmpty(header.GetComment())) writer->WriteElement("comment", header.GetComment(), true);
}

void XmlPelixSaver::WriteLinks(VYN_documentation& documentation) {
  for (int i = 0; i < documentation.GetNumberOfDocuments(); ++i) {
    writer->PushAttribute("title", OrEmpty(documentation.GetDocumentTitle(i)));
    writer->PushAttribute("path", OrEmpty(documentation.GetDocumentPath(i)));
    writer->WriteElement("link", nullptr, false);
  }
}

void XmlPelixSaver::PushColorAttribute(int color) {
  // Stored 0x00BBGGRR, written rrggbb; only the three colour bytes count.
  const unsigned int c = static_cast<unsigned int>(color);
  // Example: the loader's default interior 16250597 (0xF7F6E5) becomes 0xE5F6F7 and is written
  // "e5f6f7". Bits above the low 24 are dropped.
  const unsigned int rgb = ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  char text[16];
  VYN_FormatNumber(text, sizeof text, "%06x", rgb);
  writer->PushAttribute("color", static_cast<const char*>(text));
}

void XmlPelixSaver::WriteNode(VYN_node* node) {
  VYN_nodeInfo* info = node->Info();
  if (info == nullptr) return;
  WriteIcon(info->header, info->screenInfo);

  VYN_extraDefinition* extra = node->ExtraDefinition();
  VYN_nodeDefinition* definition = node->Definition();
  // States are written only when the node has both a definition and the diagnosis extension.
  const int count = definition != nullptr && extra != nullptr ? definition->GetNumberOfOutcomes() : 0;
  VYN_idArray* outcomes = count > 0 ? definition->GetOutcomesNames() : nullptr;
  for (int d = 0; outcomes != nullptr && d < count; ++d) {
    const char* faultName = extra->GetFaultName(d);
    const char* repair = extra->GetStateRepairInfo(d);
    const char* description = extra->GetStateDescription(d);
    VYN_documentation* documents = extra->GetDocumentation(d);
    const bool hasDocuments = documents != nullptr && documents->GetNumberOfDocuments() > 0;
    const bool hasTexts = !IsEmpty(repair) || !IsEmpty(description) || hasDocuments;
    // A state with no fault name, no texts and no links writes nothing.
    if (IsEmpty(faultName) && !hasTexts) continue;
    writer->PushAttribute("id", OrEmpty(outcomes->Subscript(d)));
    if (!IsEmpty(faultName)) writer->PushAttribute("faultname", faultName);
    // A state with only a fault name becomes an empty element that carries its attributes.
    if (!hasTexts) {
      writer->WriteElement("state", nullptr, false);
      continue;
    }
    writer->OpenElement("state");
    if (!IsEmpty(repair)) writer->WriteElement("fix", repair, true);
    if (!IsEmpty(description)) writer->WriteElement("comment", description, true);
    if (documents != nullptr) WriteLinks(*documents);
    writer->CloseElement("state");
  }

  if (extra != nullptr && !IsEmpty(extra->GetQuestion())) {
    writer->WriteElement("question", extra->GetQuestion(), true);
  }
  // The node's own links come after its states and its question.
  WriteLinks(info->documentation);
}
