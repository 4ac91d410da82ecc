#ifndef VYN_FORMATS_XML_XMLPELIXSAVE_H
#define VYN_FORMATS_XML_XMLPELIXSAVE_H

#include "formats/xml/xmlwriterimpl.h"

#include <vector>

class VYN_network;
class VYN_node;
class VYN_header;
class VYN_screenInfo;
class VYN_rectangle;
class VYN_documentation;

// Writes the pelix section (the graphical application's layout) of one
// network through the writer it is given: the network's name, comment and
// fault-name format, the plate, and the tree of submodels with their nodes
// and text boxes. The caller opens and closes the element around it. The
// network is only read; it is not owned.
class XmlPelixSaver final : public IXmlWriterExtension {
 public:
  explicit XmlPelixSaver(VYN_network* network);
  XmlPelixSaver(const XmlPelixSaver&) = delete;
  XmlPelixSaver& operator=(const XmlPelixSaver&) = delete;

  // Writes the whole section. The writer reports nothing until its
  // CloseFile; a failure here that it cannot see (no memory) is handed to an
  // XmlWriter's Fail so that the CloseFile fails.
  void WriteExtension(IXmlWriter* writer) override;
  void Delete() override;

  // Makes the document fail (the writer's Fail): the section misses what
  // memory did not allow.
  void OutOfMemory();
  // The steps of WriteExtension, each through the stored writer.
  // Sets the main submodel to 0x4000 when the network lists it, else -1.
  void FindMainModel();
  // The contents of submodel h: its submodels (each with their own
  // contents), its nodes, its text boxes.
  void WriteModel(int h);
  void WriteNode(VYN_node* node);
  void WriteIcon(const VYN_header& header, const VYN_screenInfo& screen);
  void WriteTextBox(const char* text, const VYN_rectangle& rectangle);
  // left top right bottom; the element "position" when name is null.
  void WritePosition(const VYN_rectangle& rectangle, const char* name);
  void WriteFont(int size, bool bold, int color);
  void WriteComment(const VYN_header& header);
  void WriteLinks(VYN_documentation& documentation);
  // The attribute "color" as rrggbb of the model's 0x00BBGGRR.
  void PushColorAttribute(int color);

 private:
  void WriteSection();
  // One submodel's own nodes (given) and text boxes (WriteModel's steps 2
  // and 3).
  void WriteNodesAndTextBoxes(int h, const std::vector<int>& nodes);

  VYN_network* network;
  int mainModel = -1;
  IXmlWriter* writer = nullptr;
};

// A new saver for the network; null when memory runs out. Released with
// Delete.
XmlPelixSaver* XmlCreatePelixSaver(VYN_network* network);

#endif
