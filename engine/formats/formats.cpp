/*
 * Keeps the single table of file formats and looks up rows by format id or by a file name's
 * extension. Each row pairs an id with up to two extensions, a function that makes its speaker for
 * a network, and an optional message that refuses writing.
 */
#include "formats/formats.h"

#include "foundation/general.h"
#include "formats/text/ergo.h"
#include "formats/text/hugin.h"
#include "formats/text/ki.h"
#include "formats/text/microsoft.h"
#include "formats/text/netica.h"
#include "formats/text/vyn.h"
#include "formats/xml/xmlbif.h"
#include "formats/xml/xvyn.h"

#include <cstring>
#include <new>

// The list of the engine's file formats: adding one is one row here plus its
// own folder.

namespace {

// Uses nothrow new, so a failed allocation gives null instead of throwing.
template <class Speaker>
VYN_fileFormat* MakeSpeaker(VYN_network* network) {
  return new (std::nothrow) Speaker(network);
}

const VYN_fileFormatRow kFileFormats[] = {
    {VYN_FORMAT_ERGO, {"erg", nullptr}, &MakeSpeaker<VYN_ergoSpeaker>, nullptr},
    {VYN_FORMAT_NETICA, {"dne", nullptr}, &MakeSpeaker<VYN_neticaSpeaker>, nullptr},
    {VYN_FORMAT_MICROSOFT, {"dsc", nullptr}, &MakeSpeaker<VYN_microsoftSpeaker>, nullptr},
    {VYN_FORMAT_VYN, {"vyn", nullptr}, &MakeSpeaker<VYN_vynSpeaker>, nullptr},
    {VYN_FORMAT_HUGIN, {"net", nullptr}, &MakeSpeaker<VYN_huginSpeaker>, nullptr},
    {VYN_FORMAT_XML, {"xml03", nullptr}, &MakeSpeaker<VYN_xmlSpeaker>, nullptr},
    {VYN_FORMAT_KI, {"dxp", nullptr}, &MakeSpeaker<VYN_kiSpeaker>, "Writing to KI file format not supported."},
    {VYN_FORMAT_XVYN, {"xvyn", "qvyn"}, &MakeSpeaker<VYN_xvynSpeaker>, nullptr},
};

}  // namespace

const VYN_fileFormatRow* VYN_FindFileFormatRow(int format) {
  // A linear scan of the table; an id with no row gives null.
  for (const VYN_fileFormatRow& row : kFileFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

int VYN_FileFormatOfName(const char* name) {
  if (name == nullptr) return VYN_OUT_OF_RANGE;
  // Only the text after the last dot counts, and the first row with a matching extension wins:
  // "model.old.dne" chooses the row for "dne". A name without a dot gives -2.
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return VYN_OUT_OF_RANGE;
  for (const VYN_fileFormatRow& row : kFileFormats) {
    for (const char* extension : row.extensions) {
      if (extension != nullptr && VYN_EqualNoCase(dot + 1, extension)) return row.format;
    }
  }
  return VYN_OUT_OF_RANGE;
}
