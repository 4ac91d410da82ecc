#include "formats/formats.h"

#include "formats/text/ergo.h"
#include "formats/text/hugin.h"
#include "formats/text/ki.h"
#include "formats/text/microsoft.h"
#include "formats/text/netica.h"
#include "formats/text/vyn.h"
#include "formats/xml/xmlbif.h"
#include "formats/xml/xvyn.h"

#include <new>

// The list of the engine's file formats: adding one is one row here plus its
// own folder.

namespace {

template <class Speaker>
VYN_fileFormat* MakeSpeaker(VYN_network* network) {
  return new (std::nothrow) Speaker(network);
}

struct BuiltInFormat {
  int format;
  VYN_fileFormatMaker make;
};

const BuiltInFormat kBuiltInFormats[] = {
    {VYN_FORMAT_ERGO, &MakeSpeaker<VYN_ergoSpeaker>},
    {VYN_FORMAT_NETICA, &MakeSpeaker<VYN_neticaSpeaker>},
    {VYN_FORMAT_MICROSOFT, &MakeSpeaker<VYN_microsoftSpeaker>},
    {VYN_FORMAT_VYN, &MakeSpeaker<VYN_vynSpeaker>},
    {VYN_FORMAT_HUGIN, &MakeSpeaker<VYN_huginSpeaker>},
    {VYN_FORMAT_XML, &MakeSpeaker<VYN_xmlSpeaker>},
    {VYN_FORMAT_KI, &MakeSpeaker<VYN_kiSpeaker>},
    {VYN_FORMAT_XVYN, &MakeSpeaker<VYN_xvynSpeaker>},
};

}  // namespace

VYN_fileFormatMaker VYN_BuiltInFileFormat(int format) {
  for (const BuiltInFormat& f : kBuiltInFormats) {
    if (f.format == format) return f.make;
  }
  return nullptr;
}
