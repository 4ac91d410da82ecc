#ifndef VYN_FORMATS_XML_XVYN_H
#define VYN_FORMATS_XML_XVYN_H

#include "formats/text/fileformat.h"

#include <memory>

class VYN_network;
class XmlNetworkLoad;

// Speaker of the network XML format (format id 8, extensions "xvyn" and
// "qvyn"): reads through XmlLoad and writes through XmlSave. It carries the
// caller's extension object for the section inside `extensions`: for a read
// an IXmlBinding*, for a write an IXmlWriterExtension* (passed as void*; not
// owned); null means the default pelix section, VYN_NO_EXTENSION none.
// Lives for one read or one write.
class VYN_xvynSpeaker : public VYN_fileFormat {
 public:
  explicit VYN_xvynSpeaker(VYN_network* net);
  ~VYN_xvynSpeaker() override;

  // 0, or -103 when the load failed (its messages are in ErrorH); -42 when
  // it ran out of memory.
  int ReadNetwork(const char* path) override;
  // 0, or -103 when the save failed (-42 when it ran out of memory); an
  // existing file is then unchanged.
  // An identifier that the loader would not take back as it stands
  // (CheckWrittenIdentifiers) is refused with -103 before the file is
  // opened.
  int WriteNetwork(const char* path) override;
  // The network's and every submodel's identifiers are written.
  bool WritesSubmodelId(int handle) const override;
  // False: the loader takes identifiers of any length.
  bool BoundsWrittenIdentifiers() const override;
  // The file must open and its root element be `marvo` (the first step of
  // XmlNetworkLoad): otherwise -103 (-42 for lack of memory), logged as the
  // loader logs it ("Error
  // at <line>, <column> while loading <path>: <message>"), and the network
  // is left as it was. The load stays open, and ReadNetwork of the same
  // path goes on with it, so the file is opened and read once.
  int ProbeFile(const char* path) override;
  // True: the loader refuses duplicated identifiers itself, and adds normal
  // arcs only from nodes read earlier, which cannot close a cycle.
  bool SuppressIdInUse() const override;
  bool SuppressAcyclic() const override;
  void SetUserExtension(void* extension) override;

 private:
  // The answer of a load that read the file (read) or failed.
  int Answer(const XmlNetworkLoad& load, bool read);

  void* userExtension = nullptr;
  // The load ProbeFile began, until ReadNetwork takes it.
  std::unique_ptr<XmlNetworkLoad> probed;
};

#endif
