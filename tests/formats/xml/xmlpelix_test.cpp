// The pelix section: the loader's rules and messages (a table of small
// documents and of broken fixture files), the saver's output (a golden file
// and a table of written elements), saver to loader on a network with every
// kind of layout data, and mutated sections that never crash the reader.
//
// Until the network loader exists the section hangs under a test binding for
// `extensions`, and the tests fill the identifier map themselves.
//
// The test network (submodels Outer > Inner):
//
//   Battery (ok, flat) --> Starter (works, broken) <-- Fuel (full, empty)
//   Cost (utility: no states)
//
//   main submodel: Starter, Cost, text box "Check the battery first"
//   Outer:         Battery, text box "Inside"
//   Inner:         Fuel
#include <climits>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "definitions/deftable.h"
#include "formats/xml/xmlpelixload.h"
#include "formats/xml/xmlpelixsave.h"
#include "formats/xml/xmlreaderimpl.h"
#include "formats/xml/xmlwriterimpl.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/stringarray.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/submodel.h"
#include "mutation.h"
#include "vyntest.h"
#include "xmltest.h"

namespace xmlpelix_test {
namespace {

using xmltest::Printable;

// Gives the node two named outcomes in one call; an ASSERT failure here returns from this helper
// only, and the caller goes on.
void AddOutcomes(VYN_network& net, int h, const char* a, const char* b) {
  VYN_stringArray names;
  names.Add(a);
  names.Add(b);
  ASSERT_EQ(net.GetNode(h)->Definition()->SetNumberOfOutcomes(names), VYN_NO_ERROR);
}

// The nodes of the test network, without layout.
void MakeNodes(VYN_network& net) {
  // Handles are kept only to draw arcs from Battery and Fuel into Starter; Cost, a TABLE node,
  // gets no outcomes.
  const int battery = net.AddNode(VYN_CPT, "Battery");
  AddOutcomes(net, battery, "ok", "flat");
  const int fuel = net.AddNode(VYN_CPT, "Fuel");
  AddOutcomes(net, fuel, "full", "empty");
  const int starter = net.AddNode(VYN_CPT, "Starter");
  AddOutcomes(net, starter, "works", "broken");
  ASSERT_EQ(net.AddArc(battery, starter), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(fuel, starter), VYN_NO_ERROR);
  ASSERT_GE(net.AddNode(VYN_TABLE, "Cost"), 0);
}

// Looks a node up by id; callers pass only the four ids that MakeNodes creates.
VYN_node* Node(VYN_network& net, const char* id) { return net.GetNode(net.FindNode(id)); }

// Fills a screen record: the position's centre and size, interior colour, outline thickness and
// colour, and font colour. Colours are ints whose low byte is the red of the file's rrggbb; for
// example, 255 is written ff0000.
void SetScreen(VYN_screenInfo& screen, int x, int y, int w, int h, int color, int border, int borderColor,
               int fontColor) {
  screen.position.center_X = x;
  screen.position.center_Y = y;
  screen.position.width = w;
  screen.position.height = h;
  screen.color = color;
  screen.borderThickness = border;
  screen.borderColor = borderColor;
  screen.fontColor = fontColor;
}

// A text box is the entry at one index in two parallel lists, rectangles and texts, so both lists
// are extended together.
void AddTextBox(VYN_submodel& sub, const char* text, int x, int y, int w, int h) {
  VYN_rectangle r;
  r.center_X = x;
  r.center_Y = y;
  r.width = w;
  r.height = h;
  sub.textBoxes.rectangles.Add(r);
  sub.textBoxes.texts.Add(text);
}

// The test network with its whole layout. Texts carry carriage return and
// newline, as the loader stores line breaks.
void MakeLayout(VYN_network& net) {
  // The layout is laid over the plain nodes; the golden file pelix/layout.xml holds exactly this
  // network, so the two must change together.
  MakeNodes(net);
  net.Header().SetName("Car start");
  net.Header().SetComment("Starting problems\r\nof a car");
  // A network-wide fault name format other than the saver's default nodestate, so it has to be
  // written out.
  net.faultNameFormat = VYN_SHOWAS_STATE;
  VYN_submodelHandler& subs = net.Submodels();
  // Outer hangs from the main submodel and Inner from Outer, giving two nested levels.
  const int outer = subs.CreateSubmodel(VYN_MAIN_SUBMODEL, "Outer");
  const int inner = subs.CreateSubmodel(outer, "Inner");
  ASSERT_GE(inner, 0);
  VYN_submodel* o = subs.GetSubmodel(outer);
  o->header.SetName("Outer parts");
  o->header.SetComment("Engine room");
  // Every field of Outer's screen gets its own value, so a field dropped or swapped by the round
  // trip shows up.
  SetScreen(o->screenInfo, 300, 200, 120, 60, 0xCCEEFF, 2, 0x112233, 0x445566);
  o->window.center_X = 400;
  o->window.center_Y = 300;
  o->window.width = 800;
  o->window.height = 600;
  AddTextBox(*o, "Inside", 50, 20, 60, 10);
  VYN_submodel* i = subs.GetSubmodel(inner);
  i->header.SetName("Inner parts");
  SetScreen(i->screenInfo, 10, 10, 20, 20, 16250597, 1, 0, 0);
  // The main submodel's own text box, holding a line break.
  AddTextBox(*subs.GetSubmodel(VYN_MAIN_SUBMODEL), "Check the battery\r\nfirst", 500, 40, 200, 30);

  VYN_node* battery = Node(net, "Battery");
  battery->SetSubmodel(outer);
  battery->Info()->header.SetName("Battery");
  battery->Info()->header.SetComment("Car battery\r\n12 V");
  SetScreen(battery->Info()->screenInfo, 100, 50, 80, 30, 255, 3, 16250597, 0x123456);
  battery->Info()->documentation.AddDocument("Manual", "docs/battery.html");
  // Fault name, repair text, description and links are kept per outcome; index 1 is Battery's
  // second outcome, "flat".
  VYN_extraDefinition* extra = battery->ExtraDefinition();
  extra->SetShowAs(VYN_SHOWAS_USER);
  extra->SetFaultName(1, "Flat battery");
  extra->SetStateRepairInfo(1, "Charge it\r\nor replace it");
  // The characters <, > and & must be escaped by the writer and restored by the reader.
  extra->SetStateDescription(1, "Too cold <10 C> & old");
  extra->GetDocumentation(1)->AddDocument("Charging", "docs/charge.html");
  extra->GetDocumentation(1)->AddDocument("Replacing", "docs/replace.html");
  extra->SetQuestion("Do the lights work?");

  VYN_node* fuel = Node(net, "Fuel");
  fuel->SetSubmodel(inner);
  fuel->Info()->header.SetName("Fuel");
  SetScreen(fuel->Info()->screenInfo, 0, 0, 5, 3, 0, 1, 0, 0);
  // Fuel's outcome 0 ("full") gets only a description.
  fuel->ExtraDefinition()->SetStateDescription(0, "Full tank");

  VYN_node* starter = Node(net, "Starter");
  starter->Info()->header.SetName("Starter motor");
  SetScreen(starter->Info()->screenInfo, 60, 40, 100, 40, 0xABCDEF, 1, 0, 0);
  starter->ExtraDefinition()->SetFaultName(1, "Broken starter");
  starter->ExtraDefinition()->SetShowAs(VYN_SHOWAS_NODESTATE);

  // Cost has no outcomes, so it carries only its name and screen data.
  VYN_node* cost = Node(net, "Cost");
  cost->Info()->header.SetName("Repair cost");
  SetScreen(cost->Info()->screenInfo, 200, 100, 50, 20, 0x00FF00, 1, 0, 0);
}

// Writes the pelix section of the network inside an `extensions` element.
bool SavePelix(VYN_network& net, const std::string& path) {
  // The section is written inside an extensions root, the same root that LoadPelix binds.
  XmlWriter writer;
  if (!writer.OpenFile(path.c_str())) return false;
  writer.OpenElement("extensions");
  // The saver comes from a factory and is released with its own Delete, not with delete.
  XmlPelixSaver* saver = XmlCreatePelixSaver(&net);
  saver->WriteExtension(&writer);
  saver->Delete();
  writer.CloseElement("extensions");
  // A failure to close the file is reported as a failure to save.
  return writer.CloseFile();
}

// Reads a document whose root `extensions` holds the pelix section into the
// network, with the identifier map filled from the network's nodes.
bool LoadPelix(VYN_network& net, const std::string& path) {
  // Maps each node id to its handle; the loader resolves the file's node ids through this map, and
  // an id missing from it stops the load (unknown_node.xml).
  XmlIdentifierMap ids;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) ids[net.GetNode(h)->GetId()] = h;
  XmlReader reader;
  // The deleter calls the loader's own Delete, so the loader is released on every return from this
  // function.
  std::unique_ptr<XmlPelixLoader, void (*)(XmlPelixLoader*)> loader(XmlCreatePelixLoader(&reader, &net, ids),
                                                                     [](XmlPelixLoader* l) { l->Delete(); });
  EXPECT_NE(loader, nullptr);
  // The root binding accepts extensions and requires the pelix element that the loader provides
  // beneath it.
  XmlBinding extensions(nullptr, "extensions", 0);
  extensions.AddChild(loader->GetPelixRoot(), XMLCHILD_REQUIRED);
  XmlErrorHandler errors;
  // Errors are logged against this path, and the tests read them back with
  // xmltest::LogEntries(path).
  errors.Init(path.c_str());
  // Warnings do not make the result false: the load cases that log a warning still expect true.
  return reader.Parse(path.c_str(), &extensions, &errors);
}

std::string Wrapped(const std::string& pelixBody, const std::string& pelixAttributes = "") {
  // A minimal pelix root, version 1.0, named n; extra attributes are pasted in after the name, so
  // they must start with a blank.
  return "<extensions><pelix version=\"1.0\" name=\"n\"" + pelixAttributes + ">" + pelixBody + "</pelix></extensions>";
}

// A node element with its required children.
std::string NodeElement(const std::string& id, const std::string& inside = "", const std::string& attributes = "") {
  // Name, interior, outline, font and position are all present, so a case can change or add one
  // thing; the bad fixtures show that a second name or a missing position stops the load. Extra
  // attributes must start with a blank.
  return "<node id=\"" + id + "\"" + attributes +
         "><name>N</name><interior color=\"ffffff\"/><outline color=\"000000\"/>"
         "<font name=\"f\" size=\"8\" color=\"000000\"/><position>0 0 10 10</position>" +
         inside + "</node>";
}

class XmlPelixTest : public vyntest::VynTest {};

// Loader: what documents store

struct LoadCase {
  // One load case: the document, a check on the network after loading, and the exact warnings
  // logged, in order.
  const char* name;
  std::string document;
  std::function<void(VYN_network&)> check;
  std::vector<std::string> log;  // warnings
};

// Names the case in test output.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// A reference into the node's screen record, valid while the network lives.
const VYN_rectangle& Position(VYN_network& net, const char* id) { return Node(net, id)->Info()->screenInfo.position; }

// Flattens a rectangle to centre x, centre y, width and height for comparison.
std::vector<int> Rect(const VYN_rectangle& r) { return {r.center_X, r.center_Y, r.width, r.height}; }

// Positions are read as left, top, right, bottom, split by any whitespace. " 10\t20\n110 60 "
// gives size 100 by 40 and centre (10+50, 20+20) = (60, 40). "0 0 5 3" gives centre (0+2, 0+1),
// with halves rounded down. "-3 8 0 2" runs in x from -3 to 0 (size 3, centre -3+1 = -2) and in y
// from 2 to 8 (size 6, centre 2+3 = 5). Colour FF0000 becomes 255.
const LoadCase kLoadCases[] = {
    {"colour_rrggbb", Wrapped(NodeElement("Fuel").replace(NodeElement("Fuel").find("ffffff"), 6, "FF0000")),
     [](VYN_network& net) { EXPECT_EQ(Node(net, "Fuel")->Info()->screenInfo.color, 255); }, {}},
    {"position_centre_and_size",
     Wrapped(NodeElement("Fuel").replace(NodeElement("Fuel").find("0 0 10 10"), 9, " 10\t20\n110 60 ")),
     [](VYN_network& net) { EXPECT_EQ(Rect(Position(net, "Fuel")), (std::vector<int>{60, 40, 100, 40})); }, {}},
    {"position_odd_size", Wrapped(NodeElement("Fuel").replace(NodeElement("Fuel").find("0 0 10 10"), 9, "0 0 5 3")),
     [](VYN_network& net) { EXPECT_EQ(Rect(Position(net, "Fuel")), (std::vector<int>{2, 1, 5, 3})); }, {}},
    // The centre is the smaller corner plus half the size.
    {"position_reversed_corners",
     Wrapped(NodeElement("Fuel").replace(NodeElement("Fuel").find("0 0 10 10"), 9, "-3 8 0 2")),
     [](VYN_network& net) { EXPECT_EQ(Rect(Position(net, "Fuel")), (std::vector<int>{-2, 5, 3, 6})); }, {}},
    {"outline_width_absent_and_given",
     Wrapped(NodeElement("Fuel") + NodeElement("Battery").replace(NodeElement("Battery").find("<outline "), 9,
                                                                  "<outline width=\"3\" ")),
     [](VYN_network& net) {
       // An outline without a width keeps thickness 1; width 3 is stored as given.
       EXPECT_EQ(Node(net, "Fuel")->Info()->screenInfo.borderThickness, 1);
       EXPECT_EQ(Node(net, "Battery")->Info()->screenInfo.borderThickness, 3);
     },
     {}},
    {"fault_name_formats",
     Wrapped(NodeElement("Fuel") + NodeElement("Battery", "", " faultnameformat=\"node\"")),
     [](VYN_network& net) {
       EXPECT_EQ(net.faultNameFormat, VYN_SHOWAS_USER);  // absent on pelix
       // A node without the attribute inherits, and "node" maps to VYN_SHOWAS_NODE.
       EXPECT_EQ(Node(net, "Fuel")->ExtraDefinition()->GetShowAs(), VYN_SHOWAS_INHERIT);
       EXPECT_EQ(Node(net, "Battery")->ExtraDefinition()->GetShowAs(), VYN_SHOWAS_NODE);
     },
     {}},
    {"fault_name_format_inherit_on_node",
     Wrapped(NodeElement("Fuel", "", " faultnameformat=\"inherit\""), " faultnameformat=\"nodestate\""),
     [](VYN_network& net) {
       // inherit is accepted on a node, whereas on the pelix element it stops the load
       // (inherit_on_pelix.xml).
       EXPECT_EQ(net.faultNameFormat, VYN_SHOWAS_NODESTATE);
       EXPECT_EQ(Node(net, "Fuel")->ExtraDefinition()->GetShowAs(), VYN_SHOWAS_INHERIT);
     },
     {}},
    {"node_inside_submodel_moves_into_it",
     Wrapped("<submodel id=\"Sub\"><name>S</name><interior color=\"ffffff\"/><outline color=\"000000\"/>"
             "<font name=\"f\" size=\"8\" color=\"000000\"/><position>0 0 10 10</position>" +
             NodeElement("Fuel") + "</submodel>"),
     [](VYN_network& net) {
       // The loader creates Sub from the file, and the node read inside it moves there; its
       // Submodel() is expected to equal the found handle ORed with VYN_MAIN_SUBMODEL.
       const int sub = net.Submodels().FindSubmodel("Sub");
       ASSERT_GE(sub, 0);
       EXPECT_EQ(Node(net, "Fuel")->Submodel(), sub | VYN_MAIN_SUBMODEL);
       // A node without an entry stays where it was, as it was.
       VYN_network fresh;
       // A fresh network from MakeNodes gives the values Battery had before loading.
       MakeNodes(fresh);
       EXPECT_EQ(Node(net, "Battery")->Submodel(), VYN_MAIN_SUBMODEL);
       EXPECT_EQ(Rect(Position(net, "Battery")), Rect(Position(fresh, "Battery")));
       EXPECT_EQ(Node(net, "Battery")->Info()->screenInfo.color, Node(fresh, "Battery")->Info()->screenInfo.color);
     },
     {}},
    {"state_texts_and_links",
     Wrapped(NodeElement("Battery",
                         "<state id=\"flat\" globalid=\"BatFlat\" faultname=\"Flat\"><fix>a\\nb</fix>"
                         "<comment>c</comment><link title=\"T1\" path=\"P1\"/><link title=\"T2\" path=\"P2\"/>"
                         "</state><link title=\"N\" path=\"NP\"/><question>Q\\tq</question>")),
     [](VYN_network& net) {
       // The state id flat picks outcome 1, and globalid goes to the fault labels. The document's
       // \n and \t escapes come back as carriage return plus newline and as a tab. Links keep
       // their order (P1 first, T2 second), outcome 0 gets none, and a link placed directly under
       // node goes to the node's own documentation.
       VYN_node* n = Node(net, "Battery");
       VYN_extraDefinition* extra = n->ExtraDefinition();
       EXPECT_STREQ(extra->GetFaultLabels().Subscript(1), "BatFlat");
       EXPECT_STREQ(extra->GetFaultName(1), "Flat");
       EXPECT_STREQ(extra->GetStateRepairInfo(1), "a\r\nb");
       EXPECT_STREQ(extra->GetStateDescription(1), "c");
       ASSERT_EQ(extra->GetDocumentation(1)->GetNumberOfDocuments(), 2);
       EXPECT_STREQ(extra->GetDocumentation(1)->GetDocumentTitle(1), "T2");
       EXPECT_STREQ(extra->GetDocumentation(1)->GetDocumentPath(0), "P1");
       EXPECT_EQ(extra->GetDocumentation(0)->GetNumberOfDocuments(), 0);
       ASSERT_EQ(n->Info()->documentation.GetNumberOfDocuments(), 1);
       EXPECT_STREQ(n->Info()->documentation.GetDocumentTitle(0), "N");
       EXPECT_STREQ(extra->GetQuestion(), "Q\tq");
     },
     {}},
    {"undeclared_element_in_node_warned_and_node_finished",
     Wrapped(NodeElement("Fuel", "<future a=\"1\"><deeper/></future><barchart active=\"true\"/>"
                                 "<defcomment row=\"1\" col=\"2\">x</defcomment>")),
     [](VYN_network& net) { EXPECT_STREQ(Node(net, "Fuel")->Info()->header.GetName(), "N"); },
     {"-100 Warning: Ignored unknown element 'future' at 1, 193"}},
    {"accepted_elements_store_nothing",
     Wrapped("<arccomment parent=\"Fuel\" child=\"Starter\">text</arccomment>"
             "<arcformat parent=\"Fuel\" child=\"Starter\" width=\"2\" color=\"ff0000\"/>"
             "<diagautoformat target=\"1\" targetnr=\"2\" observation=\"3\" observationnr=\"4\" auxiliary=\"5\"/>"
             "<qualcolors left=\"1\" center=\"2\" right=\"3\"/>"
             "<plate leftwidth=\"10\" rightwidth=\"20\">0 0 100 50</plate>"
             "<textbox><caption>Note</caption><font name=\"f\" size=\"10\" color=\"00ff00\" align=\"left\"/>"
             "<position>0 0 4 4</position><comment>dropped</comment></textbox>"),
     [](VYN_network& net) {
       // Of the accepted elements, only the textbox is stored, in the main submodel. Its caption
       // becomes the text, its position 0 0 4 4 becomes centre (2, 2) with size 4 by 4, and its
       // comment is dropped.
       const VYN_textBoxList& boxes = net.Submodels().GetSubmodel(VYN_MAIN_SUBMODEL)->textBoxes;
       ASSERT_EQ(boxes.texts.NumItems(), 1);
       EXPECT_STREQ(boxes.texts.Subscript(0), "Note");
       EXPECT_EQ(Rect(boxes.rectangles.Subscript(0)), (std::vector<int>{2, 2, 4, 4}));
     },
     {}},
    {"network_name_comment_and_older_version",
     "<extensions><pelix version=\"0.9\" name=\"Cars\" app=\"x\"><comment>one\\ntwo</comment></pelix></extensions>",
     [](VYN_network& net) {
       // Version 0.9 loads without a warning; the name attribute names the network, and the
       // comment's \n becomes carriage return plus newline.
       EXPECT_STREQ(net.Header().GetName(), "Cars");
       EXPECT_STREQ(net.Header().GetComment(), "one\r\ntwo");
     },
     {}},
};

class XmlPelixLoadTest : public vyntest::VynTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(XmlPelixLoadTest, StoresWhatTheSectionSays) {
  ExpectMessages();
  // LoadPelix reads from a path, so the document is written to a file first.
  const std::string path = xmltest::WriteText(vyntest::TempDir() / "pelix.xml", GetParam().document);
  VYN_network net;
  MakeNodes(net);
  // Every load case is a document that parses; at most warnings may be logged.
  EXPECT_TRUE(LoadPelix(net, path));
  // Warnings are compared whole and in order. In the undeclared element case, only future is
  // warned, at its line and column, while its nested element and the other extra node children
  // pass silently.
  EXPECT_EQ(xmltest::LogEntries(path), GetParam().log);
  GetParam().check(net);
  // Clears the messages so they do not carry over into the next case.
  ErrorH.Flush();
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlPelixLoadTest, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<LoadCase>& param) { return std::string(param.param.name); });

// Loader: broken sections, one defect per fixture file

struct BadCase {
  const char* file;     // under tests/data/pelix/bad/
  const char* message;  // "Error at <line>, <column>: <message>", the path taken out
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.file; }

// Each fixture holds one defect; the message gives the line and column where reading stopped, and
// different defects can share a message (the two colour files).
const BadCase kBadCases[] = {
    {"version_1_1.xml", "Error at 3, 0: Invalid version number '1.1', expected 1.0\\x0A"},
    {"unknown_node.xml", "Error at 4, 1: Node 'Engine' doesn't exist in MARVO network"},
    {"color_four_digits.xml", "Error at 6, 2: Color specification 'rrggbb' expected"},
    {"color_not_hex.xml", "Error at 6, 2: Color specification 'rrggbb' expected"},
    {"position_three_integers.xml", "Error at 9, 21: Error while reading object position"},
    {"position_five_integers.xml", "Error at 9, 27: Exactly 4 integers expected"},
    {"position_not_integer.xml", "Error at 9, 12: Can't read list of integers, failed at element 2"},
    {"second_name.xml", "Error at 10, 2: Multiple occurences of 'name' not allowed in 'node'"},
    {"missing_position.xml", "Error at 9, 1: Required element 'position' not present in element 'node'"},
    {"arcformat_without_width.xml", "Error at 4, 1: Required attribute 'width' not found in element 'arcformat'"},
    {"inherit_on_pelix.xml", "Error at 3, 0: Inherited fault name format not allowed here"},
    {"unknown_fault_name_format.xml", "Error at 4, 1: Invalid fault name format: 'everything'"},
    {"outline_width_zero.xml", "Error at 7, 2: Invalid width attribute"},
    {"state_of_node_without_states.xml", "Error at 10, 2: unexpected state info : 'high'"},
    {"unknown_state.xml", "Error at 10, 2: Invalid state id: 'dead'"},
    {"submodel_identifier_twice.xml", "Error at 11, 1: Can't create submodel: 'Outer'"},
    {"plate_three_integers.xml", "Error at 4, 46: Error while reading object position"},
    {"width_not_integer.xml", "Error at 7, 2: Integer value expected for attribute 'width'"},
};

class XmlPelixBadTest : public vyntest::VynTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(XmlPelixBadTest, StopsWithItsMessage) {
  ExpectMessages();
  // A missing fixture is reported by its path before any load is tried.
  const std::string path = vyntest::TestData(std::string("pelix/bad/") + GetParam().file);
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  VYN_network net;
  MakeNodes(net);
  // Every fixture stops the load.
  EXPECT_FALSE(LoadPelix(net, path));
  const std::vector<std::string> log = xmltest::LogEntries(path);
  // One defect gives exactly one log entry; if not, the whole log is printed.
  ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
  // rfind from position 0 can only match at the start, so this is a prefix test on the code -103
  // followed by the message.
  EXPECT_EQ(log[0].rfind(std::string("-103 ") + GetParam().message, 0), 0u) << log[0];
  ErrorH.Flush();
}

INSTANTIATE_TEST_SUITE_P(Files, XmlPelixBadTest, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& param) {
                           // The test is named after the fixture file without its extension, for
                           // example version_1_1 for version_1_1.xml.
                           std::string name = param.param.file;
                           return name.substr(0, name.find('.'));
                         });

// Saver

TEST_F(XmlPelixTest, GoldenFileReadsAndWritesBackUnchanged) {
  // The golden file is loaded into the plain nodes and written back; equal text shows that the
  // loader keeps every field the saver writes.
  const std::string golden = vyntest::TestData("pelix/layout.xml");
  VYN_network net;
  MakeNodes(net);
  ASSERT_TRUE(LoadPelix(net, golden));
  const std::string path = (vyntest::TempDir() / "out.xml").string();
  ASSERT_TRUE(SavePelix(net, path));
  EXPECT_EQ(Printable(vyntest::ReadWholeFile(path)), Printable(vyntest::ReadWholeFile(golden)));
}

// The network built in code must write exactly the golden file that the previous test reads.
TEST_F(XmlPelixTest, LayoutNetworkIsWrittenAsTheGoldenFile) {
  VYN_network net;
  MakeLayout(net);
  const std::string path = (vyntest::TempDir() / "out.xml").string();
  ASSERT_TRUE(SavePelix(net, path));
  EXPECT_EQ(Printable(vyntest::ReadWholeFile(path)),
            Printable(vyntest::ReadWholeFile(vyntest::TestData("pelix/layout.xml"))));
}

struct SaveCase {
  const char* name;
  std::function<void(VYN_network&)> change;  // on the test network without layout
  std::vector<std::string> present;          // texts the section must hold
  std::vector<std::string> absent;           // texts it must not hold
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// An untouched network writes its defaults: the name Unnamed, the format nodestate, the outline
// colour 0000bb and the fixed app attribute. No submodel, text box, plate, state, comment,
// question or link appears.
const SaveCase kSaveCases[] = {
    {"bare_network_holds_only_nodes",
     [](VYN_network&) {},
     {"<pelix version=\"1.0\" app=\"MARVO Nov  4 2009\" name=\"Unnamed\" faultnameformat=\"nodestate\">",
      "<node id=\"Battery\">", "<outline color=\"0000bb\" />"},
     {"<submodel", "<textbox", "<plate", "<state", "<comment>", "<question>", "<link"}},
    {"colours_as_rrggbb",
     [](VYN_network& net) {
       // 255 is written ff0000, and 16250597 (0xF7F6E5) is written e5f6f7: the int's bytes are
       // written low byte first.
       Node(net, "Battery")->Info()->screenInfo.color = 255;
       Node(net, "Battery")->Info()->screenInfo.fontColor = 16250597;
     },
     {"<interior color=\"ff0000\" />", "<font color=\"e5f6f7\" name=\"MS Sans Serif\" size=\"8\" />"},
     {}},
    {"outline_width_above_one_only",
     [](VYN_network& net) {
       // A thickness of 1 writes no width attribute; a thickness of 3 does.
       Node(net, "Battery")->Info()->screenInfo.borderThickness = 3;
       Node(net, "Fuel")->Info()->screenInfo.borderThickness = 1;
     },
     {"<outline color=\"0000bb\" width=\"3\" />"},
     {"width=\"1\""}},
    {"fault_name_formats",
     [](VYN_network& net) {
       // The unknown value 9 writes no attribute on a node and writes user on the network;
       // Starter, left at its default, writes none either.
       Node(net, "Battery")->ExtraDefinition()->SetShowAs(VYN_SHOWAS_USER);
       Node(net, "Fuel")->ExtraDefinition()->SetShowAs(static_cast<vyn_showAsType>(9));
       net.faultNameFormat = 9;
     },
     {"<node id=\"Battery\" faultnameformat=\"user\">", "<node id=\"Fuel\">", "<node id=\"Starter\">",
      "name=\"Unnamed\" faultnameformat=\"user\">"},
     {}},
    {"state_with_only_a_fault_name_is_empty",
     [](VYN_network& net) { Node(net, "Starter")->ExtraDefinition()->SetFaultName(1, "Broken"); },
     {"\t\t\t<state id=\"broken\" faultname=\"Broken\" />\n"},
     {"id=\"works\""}},
    {"two_line_comment_escaped",
     [](VYN_network& net) { Node(net, "Fuel")->Info()->header.SetComment("first\nsecond"); },
     {"<comment>first\\nsecond</comment>"},
     {}},
    {"null_names_pushed_as_empty",
     [](VYN_network& net) {
       // Null title, path and names are written as empty strings rather than left out: an empty
       // link, an empty name element and name="".
       Node(net, "Fuel")->Info()->documentation.AddDocument(nullptr, nullptr);
       const int sub = net.Submodels().CreateSubmodel(VYN_MAIN_SUBMODEL, "Sub");
       net.Submodels().GetSubmodel(sub)->header.SetName(nullptr);
       net.Header().SetName(nullptr);
     },
     {"<link title=\"\" path=\"\" />", "<submodel id=\"Sub\">\n\t\t\t<name />", "name=\"\" faultnameformat"},
     {}},
};

class XmlPelixSaveTest : public vyntest::VynTest, public ::testing::WithParamInterface<SaveCase> {};

// Each case starts from the plain nodes and changes one thing before the save.
TEST_P(XmlPelixSaveTest, WritesTheElements) {
  VYN_network net;
  MakeNodes(net);
  GetParam().change(net);
  const std::string path = (vyntest::TempDir() / "out.xml").string();
  ASSERT_TRUE(SavePelix(net, path));
  const std::string text = vyntest::ReadWholeFile(path);
  // A failure prints the missing or unwanted piece together with the whole written text.
  for (const std::string& p : GetParam().present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
  for (const std::string& a : GetParam().absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
  // Whatever the case, the written file must still parse with extensions as its root.
  EXPECT_TRUE(xmltest::ParsesCleanly(path, "extensions"));
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlPelixSaveTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.name); });

// Rectangles as files give them: written back as they stand, whatever the
// signs and the parity of the corners. The model keeps a centre and a size,
// so corners given the other way round come back smaller first. An axis
// whose centre and size fit an int comes back as it stood, corners beyond
// the int range included; one that does not has its corners clamped to the
// int range, and a size still above INT_MAX (which no int holds) is cut to
// INT_MAX about the centre. A second save of what was read writes the first
// save's text.
struct FileRectangle {
  const char* name;
  const char* read;     // left top right bottom
  const char* written;  // the first save
};

void PrintTo(const FileRectangle& c, std::ostream* os) { *os << c.name; }

// SizeBeyondInt: x spans 4294967295 with centre -2147483648 + 2147483647 = -1, which fits while
// the size does not. The size is cut to INT_MAX about -1, giving left -1 - 1073741823 =
// -1073741824 and right left + 2147483647 = 1073741823. CornerBeyondIntCentreBeyondInt: centre
// 2147483648 does not fit, so the right corner is clamped to 2147483647. TallAcrossZeroReversed: y
// runs from -2147483648 to 43 with centre -1073741803; cutting the size to INT_MAX gives
// -2147483626 and 21.
const FileRectangle kFileRectangles[] = {
    {"EvenSizes", "10 20 110 60", "10 20 110 60"},
    {"OddSizes", "0 0 5 3", "0 0 5 3"},
    {"OddNegativeCornerSums", "529 -24 554 1", "529 -24 554 1"},
    {"AllNegativeAndOdd", "-9 -8 -2 -1", "-9 -8 -2 -1"},
    {"SizeOne", "-1 -1 0 0", "-1 -1 0 0"},
    {"ZeroSize", "-7 -5 -7 -5", "-7 -5 -7 -5"},
    {"IntLimits", "-2147483648 -2147483648 -1 -1", "-2147483648 -2147483648 -1 -1"},
    {"ReversedCorners", "-3 8 0 2", "-3 2 0 8"},
    {"SizeBeyondInt", "-2147483648 0 2147483647 1", "-1073741824 0 1073741823 1"},
    {"WideAcrossZero", "-2000000000 0 2000000000 10", "-1073741823 0 1073741824 10"},
    {"TallAcrossZeroReversed", "2147483647 43 85 -2147483648", "85 -2147483626 2147483647 21"},
    {"CornerBeyondIntCentreBeyondInt", "0 0 4294967296 10", "0 0 2147483647 10"},
    {"CornersBeyondIntCentreAndSizeFit", "2000000000 -2200000000 2200000000 -2000000000",
     "2000000000 -2200000000 2200000000 -2000000000"},
    {"AllBeyondInt", "-3000000000 5000000000 -2999999990 5000000010", "-2147483648 2147483647 -2147483648 2147483647"},
    {"BeyondSixtyFourBits", "-99999999999999999999 0 99999999999999999999 1", "-1073741824 0 1073741823 1"},
};

class XmlPelixFileRectangleTest : public vyntest::VynTest, public ::testing::WithParamInterface<FileRectangle> {};

TEST_P(XmlPelixFileRectangleTest, IsWrittenBackAsItStood) {
  const FileRectangle& c = GetParam();
  std::string node = NodeElement("Fuel");
  // Only the position text of the default node element is replaced by the case's corners.
  node.replace(node.find("0 0 10 10"), 9, c.read);
  const std::filesystem::path dir = vyntest::TempDir();
  const std::string in = xmltest::WriteText(dir / "in.xml", Wrapped(node));
  VYN_network net;
  MakeNodes(net);
  ASSERT_TRUE(LoadPelix(net, in));
  const std::string first = (dir / "first.xml").string();
  ASSERT_TRUE(SavePelix(net, first));
  const std::string text = vyntest::ReadWholeFile(first);
  // The first save must hold the expected corners as one position element.
  EXPECT_NE(text.find(std::string("<position>") + c.written + "</position>"), std::string::npos) << text;

  // Loading the first save must give the same model rectangle, and saving that again must give the
  // first save's text unchanged.
  VYN_network again;
  MakeNodes(again);
  ASSERT_TRUE(LoadPelix(again, first));
  EXPECT_EQ(Rect(Position(again, "Fuel")), Rect(Position(net, "Fuel")));
  const std::string second = (dir / "second.xml").string();
  ASSERT_TRUE(SavePelix(again, second));
  EXPECT_EQ(vyntest::ReadWholeFile(second), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlPelixFileRectangleTest, ::testing::ValuesIn(kFileRectangles),
                         [](const ::testing::TestParamInfo<FileRectangle>& param) { return param.param.name; });

// Rectangles as the model holds them (centre and size), on a node, a
// submodel's screen and window, a text box and the plate: saved, loaded and
// saved again, the two texts are the same and the rectangles read are the
// model's. A negative size spans its corners the other way round: it is
// written smaller corner first and read back as the same span with a
// positive size.
struct ModelRectangle {
  const char* name;
  std::vector<int> model;  // centre x, centre y, width, height
  const char* written;
  // The rectangle the loader gives back from the written corners.
  std::vector<int> read;
};

void PrintTo(const ModelRectangle& c, std::ostream* os) { *os << c.name; }

// OddSizesNegativeCentre: left = -12 - 25/2 = -24 and right = -24 + 25 = 1; top = -7 - 1 = -8 and
// bottom = -5. CornersBeyondInt: left = INT_MIN - 1073741823 = -3221225471, beyond int, yet
// reading gives the centre back. NegativeSizes: width -5 gives left 0 - (-5/2) = 2 and right 2 - 5
// = -3, written smaller first as -3 2. It reads back as size 5 from -3 with centre -3 + 2 = -1, so
// the span is kept while the centre moves by one.
const ModelRectangle kModelRectangles[] = {
    {"OddSizesNegativeCentre", {-12, -7, 25, 3}, "-24 -8 1 -5", {-12, -7, 25, 3}},
    {"EvenSizesNegativeCentre", {-5, -1, 10, 4}, "-10 -3 0 1", {-5, -1, 10, 4}},
    {"ZeroSize", {-3, 4, 0, 0}, "-3 4 -3 4", {-3, 4, 0, 0}},
    {"CornersBeyondInt",
     {INT_MIN, INT_MAX, INT_MAX, INT_MAX},
     "-3221225471 1073741824 -1073741824 3221225471",
     {INT_MIN, INT_MAX, INT_MAX, INT_MAX}},
    {"NegativeSizes", {0, 0, -5, -3}, "-3 -2 2 1", {-1, -1, 5, 3}},
};

class XmlPelixModelRectangleTest : public vyntest::VynTest, public ::testing::WithParamInterface<ModelRectangle> {};

// The test network with a plate and, unless loading, a submodel "Sub" with a
// text box; every rectangle of the section placed at `model` when given.
void MakeRectangles(VYN_network& net, const std::vector<int>* model) {
  MakeNodes(net);
  // Making Starter a plate node gives the network the temporal extension that the plate is written
  // from and read into; the loading network gets it too.
  ASSERT_EQ(net.SetTemporalType(net.FindNode("Starter"), VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  // The loading network stops here, so Sub and its text box must come from the file.
  if (model == nullptr) return;
  const std::vector<int>& m = *model;
  const int handle = net.Submodels().CreateSubmodel(VYN_MAIN_SUBMODEL, "Sub");
  ASSERT_GE(handle, 0);
  VYN_submodel* sub = net.Submodels().GetSubmodel(handle);
  AddTextBox(*sub, "Note", m[0], m[1], m[2], m[3]);
  // The stored box rectangle is reused for the four other rectangles, so all five are identical.
  VYN_rectangle r = sub->textBoxes.rectangles.Subscript(0);
  sub->screenInfo.position = r;
  sub->window = r;
  Node(net, "Fuel")->Info()->screenInfo.position = r;
  // The plate takes the same rectangle, with left and right widths 0.
  net.Dbn()->SetPlatePosition(r, 0, 0);
}

// The rectangles of the node, the submodel's screen and window, the text
// box and the plate.
std::vector<std::vector<int>> RectanglesOf(VYN_network& net) {
  // Returns empty when Sub, its one text box or the temporal extension is absent, so the check
  // below fails without dereferencing any of them.
  VYN_submodel* sub = net.Submodels().GetSubmodel(net.Submodels().FindSubmodel("Sub"));
  if (sub == nullptr || sub->textBoxes.rectangles.NumItems() != 1 || net.FindDbn() == nullptr) return {};
  VYN_rectangle plate;
  int left = 0;
  int right = 0;
  net.FindDbn()->GetPlatePosition(plate, left, right);
  // In order: node, submodel screen, window, text box and plate.
  return {Rect(Position(net, "Fuel")), Rect(sub->screenInfo.position), Rect(sub->window),
          Rect(sub->textBoxes.rectangles.Subscript(0)), Rect(plate)};
}

TEST_P(XmlPelixModelRectangleTest, SavedLoadedAndSavedAgainIsTheSameText) {
  const ModelRectangle& c = GetParam();
  VYN_network net;
  // ASSERT_NO_FATAL_FAILURE stops the test when an assertion inside the helper failed; the
  // helper's own early return would not.
  ASSERT_NO_FATAL_FAILURE(MakeRectangles(net, &c.model));
  const std::filesystem::path dir = vyntest::TempDir();
  const std::string first = (dir / "first.xml").string();
  ASSERT_TRUE(SavePelix(net, first));
  const std::string text = vyntest::ReadWholeFile(first);
  // Each written position is an element's text, between > and </.
  const std::string corners = std::string(">") + c.written + "</";
  int written = 0;
  // Counts every occurrence; five means the node, submodel screen, window, text box and plate were
  // all written with these corners.
  for (std::size_t at = text.find(corners); at != std::string::npos; at = text.find(corners, at + 1)) ++written;
  EXPECT_EQ(written, 5) << text;

  VYN_network back;
  // The network read into has the plate extension but no Sub, so the loader must create Sub from
  // the file.
  ASSERT_NO_FATAL_FAILURE(MakeRectangles(back, nullptr));
  ASSERT_TRUE(LoadPelix(back, first));
  // All five rectangles read back as c.read, which differs from the model only where a size was
  // negative.
  EXPECT_EQ(RectanglesOf(back), std::vector<std::vector<int>>(5, c.read));
  const std::string second = (dir / "second.xml").string();
  ASSERT_TRUE(SavePelix(back, second));
  EXPECT_EQ(vyntest::ReadWholeFile(second), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlPelixModelRectangleTest, ::testing::ValuesIn(kModelRectangles),
                         [](const ::testing::TestParamInfo<ModelRectangle>& param) { return param.param.name; });

// Saver to loader

TEST_F(XmlPelixTest, SaverToLoaderRestoresTheLayout) {
  VYN_network original;
  MakeLayout(original);
  const std::string path = (vyntest::TempDir() / "layout.xml").string();
  ASSERT_TRUE(SavePelix(original, path));
  VYN_network loaded;
  MakeNodes(loaded);
  ASSERT_TRUE(LoadPelix(loaded, path));

  // The network's name, comment and fault name format travel on the pelix element.
  EXPECT_STREQ(loaded.Header().GetName(), "Car start");
  EXPECT_STREQ(loaded.Header().GetComment(), original.Header().GetComment());
  EXPECT_EQ(loaded.faultNameFormat, VYN_SHOWAS_STATE);

  // Submodels: the same tree, names, comments, screens and windows.
  VYN_intArray a;
  VYN_intArray b;
  // The two submodel listings are compared position by position, so the loaded tree must list in
  // the same order as the original.
  original.Submodels().PartialOrdering(a);
  loaded.Submodels().PartialOrdering(b);
  ASSERT_EQ(a.NumItems(), b.NumItems());
  for (int i = 0; i < a.NumItems(); ++i) {
    const VYN_submodel* x = original.Submodels().GetSubmodel(a[i]);
    const VYN_submodel* y = loaded.Submodels().GetSubmodel(b[i]);
    SCOPED_TRACE(x->header.GetId());
    EXPECT_STREQ(y->header.GetId(), x->header.GetId());
    EXPECT_EQ(loaded.Submodels().GetParent(b[i]), original.Submodels().GetParent(a[i]));
    // For the main submodel only the id, parent and text boxes are compared, not its header or
    // screen.
    if (a[i] != VYN_MAIN_SUBMODEL) {
      EXPECT_STREQ(y->header.GetName(), x->header.GetName());
      // A null comment and an empty one count as equal.
      EXPECT_STREQ(y->header.GetComment() != nullptr ? y->header.GetComment() : "",
                   x->header.GetComment() != nullptr ? x->header.GetComment() : "");
      EXPECT_EQ(Rect(y->screenInfo.position), Rect(x->screenInfo.position));
      EXPECT_EQ(Rect(y->window), Rect(x->window));
      EXPECT_EQ(y->screenInfo.color, x->screenInfo.color);
      EXPECT_EQ(y->screenInfo.borderColor, x->screenInfo.borderColor);
      EXPECT_EQ(y->screenInfo.borderThickness, x->screenInfo.borderThickness);
      EXPECT_EQ(y->screenInfo.fontColor, x->screenInfo.fontColor);
    }
    ASSERT_EQ(y->textBoxes.texts.NumItems(), x->textBoxes.texts.NumItems());
    for (int t = 0; t < x->textBoxes.texts.NumItems(); ++t) {
      EXPECT_STREQ(y->textBoxes.texts.Subscript(t), x->textBoxes.texts.Subscript(t));
      EXPECT_EQ(Rect(y->textBoxes.rectangles.Subscript(t)), Rect(x->textBoxes.rectangles.Subscript(t)));
    }
  }

  // Nodes: submodel, screen, name, comment, diagnosis texts and links.
  for (const char* id : {"Battery", "Fuel", "Starter", "Cost"}) {
    SCOPED_TRACE(id);
    VYN_node* x = Node(original, id);
    VYN_node* y = Node(loaded, id);
    // Membership is compared by submodel id, not by handle.
    EXPECT_STREQ(original.Submodels().GetSubmodel(x->Submodel())->header.GetId(),
                 loaded.Submodels().GetSubmodel(y->Submodel())->header.GetId());
    const VYN_screenInfo& xs = x->Info()->screenInfo;
    const VYN_screenInfo& ys = y->Info()->screenInfo;
    EXPECT_EQ(Rect(ys.position), Rect(xs.position));
    EXPECT_EQ(ys.color, xs.color);
    EXPECT_EQ(ys.borderColor, xs.borderColor);
    EXPECT_EQ(ys.borderThickness, xs.borderThickness);
    EXPECT_EQ(ys.fontColor, xs.fontColor);
    EXPECT_STREQ(y->Info()->header.GetName(), x->Info()->header.GetName());
    // A node with no comment is expected to load with an empty one.
    EXPECT_STREQ(y->Info()->header.GetComment(), x->Info()->header.GetComment() != nullptr
                                                     ? x->Info()->header.GetComment()
                                                     : "");
    VYN_extraDefinition* xe = x->ExtraDefinition();
    VYN_extraDefinition* ye = y->ExtraDefinition();
    EXPECT_EQ(ye->GetShowAs(), xe->GetShowAs());
    EXPECT_STREQ(ye->GetQuestion(), xe->GetQuestion());
    // Outcomes are counted on the original; Cost has none, so its state checks are skipped.
    const int outcomes = x->Definition()->GetNumberOfOutcomes();
    for (int d = 0; d < outcomes; ++d) {
      EXPECT_STREQ(ye->GetFaultName(d), xe->GetFaultName(d));
      EXPECT_STREQ(ye->GetStateRepairInfo(d), xe->GetStateRepairInfo(d));
      EXPECT_STREQ(ye->GetStateDescription(d), xe->GetStateDescription(d));
      VYN_documentation* xd = xe->GetDocumentation(d);
      VYN_documentation* yd = ye->GetDocumentation(d);
      ASSERT_EQ(yd->GetNumberOfDocuments(), xd->GetNumberOfDocuments());
      for (int k = 0; k < xd->GetNumberOfDocuments(); ++k) {
        EXPECT_STREQ(yd->GetDocumentTitle(k), xd->GetDocumentTitle(k));
        EXPECT_STREQ(yd->GetDocumentPath(k), xd->GetDocumentPath(k));
      }
    }
    // The node's own links, apart from those of its states.
    const VYN_documentation& xn = x->Info()->documentation;
    const VYN_documentation& yn = y->Info()->documentation;
    ASSERT_EQ(yn.GetNumberOfDocuments(), xn.GetNumberOfDocuments());
    for (int k = 0; k < xn.GetNumberOfDocuments(); ++k) {
      EXPECT_STREQ(yn.GetDocumentTitle(k), xn.GetDocumentTitle(k));
      EXPECT_STREQ(yn.GetDocumentPath(k), xn.GetDocumentPath(k));
    }
  }
}

// The plate of a dynamic network lives in its temporal extension; a network
// without one writes no plate and drops a plate it reads.
TEST_F(XmlPelixTest, PlateGoesThroughTheTemporalExtension) {
  VYN_network net;
  MakeNodes(net);
  ASSERT_EQ(net.SetTemporalType(net.FindNode("Starter"), VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  VYN_rectangle plate;
  plate.center_X = 320;
  plate.center_Y = 170;
  plate.width = 600;
  plate.height = 300;
  // Centre (320, 170), size 600 by 300, left width 7 and right width 9.
  net.Dbn()->SetPlatePosition(plate, 7, 9);
  const std::string path = (vyntest::TempDir() / "plate.xml").string();
  ASSERT_TRUE(SavePelix(net, path));
  const std::string text = vyntest::ReadWholeFile(path);
  // Written as corners: 320 - 300 = 20, 170 - 150 = 20, 20 + 600 = 620 and 20 + 300 = 320, with
  // the two widths as attributes.
  EXPECT_NE(text.find("<plate leftwidth=\"7\" rightwidth=\"9\">20 20 620 320</plate>"), std::string::npos) << text;

  VYN_network back;
  MakeNodes(back);
  // The reading network needs its own temporal extension to take the plate.
  ASSERT_EQ(back.SetTemporalType(back.FindNode("Starter"), VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_TRUE(LoadPelix(back, path));
  VYN_rectangle read;
  int left = 0, right = 0;
  back.Dbn()->GetPlatePosition(read, left, right);
  EXPECT_EQ(Rect(read), (std::vector<int>{320, 170, 600, 300}));
  EXPECT_EQ(left, 7);
  EXPECT_EQ(right, 9);

  VYN_network still;
  MakeNodes(still);
  // A network without a temporal plate still loads the file; the plate is dropped and no extension
  // is made.
  ASSERT_TRUE(LoadPelix(still, path));
  EXPECT_EQ(still.FindDbn(), nullptr);
}

TEST_F(XmlPelixTest, TwoLineCommentComesBackWithCarriageReturn) {
  VYN_network original;
  MakeNodes(original);
  // A bare newline, with no carriage return.
  Node(original, "Fuel")->Info()->header.SetComment("first\nsecond");
  const std::string path = (vyntest::TempDir() / "out.xml").string();
  ASSERT_TRUE(SavePelix(original, path));
  // Escaped as backslash-n on one line, three tabs in.
  EXPECT_NE(vyntest::ReadWholeFile(path).find("\t\t\t<comment>first\\nsecond</comment>\n"), std::string::npos);
  VYN_network loaded;
  MakeNodes(loaded);
  ASSERT_TRUE(LoadPelix(loaded, path));
  // Read back with the carriage return that the loader puts into a line break.
  EXPECT_STREQ(Node(loaded, "Fuel")->Info()->header.GetComment(), "first\r\nsecond");
}

// Submodels nested deeply (a file may nest them as deep as it likes) are
// written and read without a call per level: a small stack is enough.
TEST_F(XmlPelixTest, DeeplyNestedSubmodelsOnASmallStack) {
  // A chain of 1000 submodels, each under the last, with Fuel in the deepest.
  const int depth = 1000;
  VYN_network original;
  MakeNodes(original);
  int parent = VYN_MAIN_SUBMODEL;
  for (int i = 0; i < depth; ++i) {
    parent = original.Submodels().CreateSubmodel(parent, ("S" + std::to_string(i)).c_str());
    ASSERT_GE(parent, 0);
  }
  Node(original, "Fuel")->SetSubmodel(parent);
  const std::string path = (vyntest::TempDir() / "deep.xml").string();
  VYN_network loaded;
  MakeNodes(loaded);
  // An ASSERT inside the lambda returns only from the lambda, though its failure still fails the
  // test.
  vyntest::RunOnStack(64 * 1024, [&] {
    ASSERT_TRUE(SavePelix(original, path));
    ASSERT_TRUE(LoadPelix(loaded, path));
  });
  int levels = 0;
  // Walks from Fuel's submodel up to the main submodel, counting levels; the bound on levels stops
  // the walk if the parent chain loops.
  for (int h = Node(loaded, "Fuel")->Submodel(); h != VYN_MAIN_SUBMODEL && levels <= depth;
       h = loaded.Submodels().GetParent(h)) {
    ASSERT_GE(h, 0);
    ++levels;
  }
  EXPECT_EQ(levels, depth);
}

// Bad input never crashes or hangs

TEST_F(XmlPelixTest, MutatedSectionsNeverCrashOrHang) {
  ExpectMessages();
  vyntest::MutationLoop loop;
  // Seeds: the golden section, every bad fixture and every load case document.
  loop.seeds.push_back(vyntest::ReadWholeFile(vyntest::TestData("pelix/layout.xml")));
  for (const auto& entry : std::filesystem::directory_iterator(vyntest::TestData("pelix/bad"))) {
    loop.seeds.push_back(vyntest::ReadWholeFile(entry.path().string()));
  }
  for (const LoadCase& c : kLoadCases) loop.seeds.push_back(c.document);
  // Characters the mutations may insert: XML syntax, whitespace, a minus sign, digits and hex
  // letters.
  loop.specials = "<>/=\"'&;#\n\t -0123456789abcdefx";
  loop.path = (vyntest::TempDir() / "fuzz.xml").string();
  // The case count comes from ScaleSize of 3000 and 1000, with a time budget of 30 seconds.
  loop.maxCases = vyntest::ScaleSize(3000, 1000);
  loop.budget = std::chrono::seconds(30);
  // Each mutant is loaded into fresh plain nodes and its result ignored, so only a crash or a hang
  // fails; messages are cleared after every case.
  const int cases = vyntest::RunMutationLoop(loop, [](const std::string& path) {
    VYN_network net;
    MakeNodes(net);
    LoadPelix(net, path);
    ErrorH.Flush();
  });
  // At least 500 cases must have run for the test to count.
  EXPECT_GE(cases, 500);
}

}  // namespace
}  // namespace xmlpelix_test
