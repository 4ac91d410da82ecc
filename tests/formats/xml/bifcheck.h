// XMLBIF files checked on their own, outside the engine's readers: the file
// is parsed with expat into an element tree, and a written file is compared
// with the network it came from under the XMLBIF convention (NAME first in
// NETWORK, a TYPE on every VARIABLE, the variables before the definitions,
// each TABLE the node's table with the GIVEN parents in order, the first
// slowest, the node's outcomes fastest).
#ifndef VYN_TESTS_FORMATS_XML_BIFCHECK_H
#define VYN_TESTS_FORMATS_XML_BIFCHECK_H

#include <expat.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/general.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

namespace biftest {

// An XML element as ParseWithExpat builds it. `text` holds all character data found directly
// inside the element, joined in order, including the white space between its children. `children`
// keeps document order.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<Element> children;

  // Gives the matching direct children in document order, or an empty vector when none match. The
  // pointers point into `children`, so any change to that vector makes them invalid.
  std::vector<const Element*> Children(const std::string& childName) const {
    std::vector<const Element*> out;
    for (const Element& c : children) {
      if (c.name == childName) out.push_back(&c);
    }
    return out;
  }
};

// `ok` stays false unless expat accepts the whole input. `root` is filled even when parsing fails,
// holding whatever was built before the error.
struct Document {
  bool ok = false;
  std::string error;  // expat's message with the line and column
  Element root;
};

// Parses the file with expat. Start tags and character data go to the innermost element on `open`.
// Pointers on `open` always point to ancestors of the element being added, never to its siblings,
// because each sibling is closed and popped before the next one opens. A reallocation of a
// parent's `children` therefore moves no element that `open` points to.
inline Document ParseWithExpat(const std::string& path) {
  struct State {
    std::vector<Element*> open;
    Element root;
  } state;
  // A null encoding lets expat take the encoding from the document itself.
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        State& s = *static_cast<State*>(data);
        // With nothing open, the start tag is the document element and fills `root`. Expat rejects
        // a second top-level element, so `root` is never overwritten.
        Element* element = &s.root;
        if (!s.open.empty()) {
          s.open.back()->children.emplace_back();
          element = &s.open.back()->children.back();
        }
        element->name = name;
        // Expat passes the attributes as alternating name and value pointers, ended by a null
        // name.
        for (int i = 0; attributes[i] != nullptr; i += 2) element->attributes[attributes[i]] = attributes[i + 1];
        s.open.push_back(element);
      },
      [](void* data, const XML_Char*) { static_cast<State*>(data)->open.pop_back(); });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    State& s = *static_cast<State*>(data);
    // Expat may deliver one run of text in several pieces, so they are appended. Text outside
    // every element is dropped.
    if (!s.open.empty()) s.open.back()->text.append(text, static_cast<std::size_t>(length));
  });
  std::ifstream in(path, std::ios::binary);
  // The whole file is read at once; a file that cannot be opened gives an empty buffer, which
  // expat then refuses as input without an element.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Document doc;
  // A single call marked final lets expat report unclosed elements and truncated input as errors
  // here.
  doc.ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  if (!doc.ok) {
    doc.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                std::to_string(XML_GetCurrentColumnNumber(parser));
  }
  XML_ParserFree(parser);
  // The tree is moved out even on failure, so a partial tree comes back with `ok` false.
  doc.root = std::move(state.root);
  return doc;
}

// Strips blanks, tabs, carriage returns and line feeds from both ends, for example "  N \n" gives
// begin 2 and last 3, so substr(2, 2) = "N". Empty or all-blank text gives "".
inline std::string Trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// The file written from `net` holds it under the XMLBIF convention; numbers
// to `tolerance`.
inline void ExpectFileOfNetwork(const std::string& path, VYN_network& net, double tolerance) {
  const Document doc = ParseWithExpat(path);
  // An ASSERT failure returns from this void function, so later checks never index into a tree
  // that failed to parse.
  ASSERT_TRUE(doc.ok) << doc.error;
  ASSERT_EQ(doc.root.name, "BIF");
  // A missing VERSION is compared as "", so it fails with a message instead of at() throwing.
  EXPECT_EQ(doc.root.attributes.count("VERSION") == 1 ? doc.root.attributes.at("VERSION") : "", "0.3");
  ASSERT_EQ(doc.root.children.size(), 1u);
  const Element& network = doc.root.children[0];
  ASSERT_EQ(network.name, "NETWORK");
  // Checked before children[0] is read.
  ASSERT_FALSE(network.children.empty());
  EXPECT_EQ(network.children[0].name, "NAME");
  // The NAME is compared with the network's identifier, not with its name.
  EXPECT_EQ(Trimmed(network.children[0].text), net.Header().GetId());

  // Every variable before the first definition.
  bool definitions = false;
  // The flag is set at the first DEFINITION and never cleared, so in VARIABLE, DEFINITION,
  // VARIABLE only the third element fails.
  for (const Element& e : network.children) {
    if (e.name == "DEFINITION") definitions = true;
    EXPECT_FALSE(definitions && e.name == "VARIABLE") << "a VARIABLE after a DEFINITION";
  }
  // There must be one VARIABLE per node; each one must name an existing node by identifier.
  const std::vector<const Element*> variables = network.Children("VARIABLE");
  ASSERT_EQ(static_cast<int>(variables.size()), net.GetNumberOfNodes());
  for (const Element* v : variables) {
    const std::vector<const Element*> names = v->Children("NAME");
    ASSERT_EQ(names.size(), 1u);
    const std::string id = Trimmed(names[0]->text);
    SCOPED_TRACE("variable " + id);
    const int h = net.FindNode(id.c_str());
    ASSERT_GE(h, 0);
    const int type = net.GetNode(h)->Definition()->GetType();
    // A node of type VYN_LIST must be written as "decision", VYN_TABLE as "utility", and any other
    // type as "chance".
    const char* kind = type == VYN_LIST ? "decision" : type == VYN_TABLE ? "utility" : "chance";
    ASSERT_EQ(v->attributes.count("TYPE"), 1u);
    EXPECT_EQ(v->attributes.at("TYPE"), kind);
    std::vector<std::string> outcomes;
    // The OUTCOME texts are trimmed and must equal the node's outcome names in the same order.
    for (const Element* o : v->Children("OUTCOME")) outcomes.push_back(Trimmed(o->text));
    EXPECT_EQ(outcomes, vyntest::OutcomeNamesOf(net, h));
  }
  const std::vector<const Element*> defs = network.Children("DEFINITION");
  ASSERT_EQ(static_cast<int>(defs.size()), net.GetNumberOfNodes());
  for (const Element* d : defs) {
    const std::vector<const Element*> fors = d->Children("FOR");
    ASSERT_EQ(fors.size(), 1u);
    const std::string id = Trimmed(fors[0]->text);
    SCOPED_TRACE("definition " + id);
    const int h = net.FindNode(id.c_str());
    ASSERT_GE(h, 0);
    std::vector<std::string> given;
    for (const Element* g : d->Children("GIVEN")) given.push_back(Trimmed(g->text));
    // The GIVEN order must equal the node's parent order, since that order fixes how the TABLE is
    // laid out.
    EXPECT_EQ(given, vyntest::ParentIdsOf(net, h));
    const std::vector<const Element*> tables = d->Children("TABLE");
    // A decision's definition carries its information arcs only, so it must have no TABLE; the
    // table check is skipped for it.
    if (net.GetNode(h)->Definition()->GetType() == VYN_LIST) {
      EXPECT_TRUE(tables.empty());
      continue;
    }
    ASSERT_EQ(tables.size(), 1u);
    std::vector<double> numbers;
    // The TABLE text is split on white space, and each word is converted with VYN_ParseDouble.
    std::istringstream words(tables[0]->text);
    std::string word;
    while (words >> word) numbers.push_back(VYN_ParseDouble(word.c_str(), nullptr));
    const std::vector<double> table = vyntest::TableOf(net, h);
    // The counts must match before any entry is compared. ASSERT_NEAR then stops at the first
    // entry off by more than `tolerance`, giving its index.
    ASSERT_EQ(numbers.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) ASSERT_NEAR(numbers[i], table[i], tolerance) << "entry " << i;
  }
}

}  // namespace biftest

#endif  // VYN_TESTS_FORMATS_XML_BIFCHECK_H
