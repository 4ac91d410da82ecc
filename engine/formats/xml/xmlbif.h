#ifndef VYN_FORMATS_XML_XMLBIF_H
#define VYN_FORMATS_XML_XMLBIF_H

#include <string>
#include <unordered_map>

#include "formats/text/fileformat.h"
#include "formats/text/generatedids.h"
#include "foundation/doublearray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"

class VYN_network;

// Speaker of the XMLBIF 0.3 interchange format (format id 6, extension
// "xml03"): a network name, variables with their kind and outcomes, and per
// variable a definition with its parents and table. The markup is read with
// the general lexical table, token by token; the text inside an element
// (names, outcomes, property texts, comments) is taken whole as free text, so
// any character may stand there. Writing lays the document out through the
// speaker's output file. Holds, while a variable or definition is read, its
// outcome texts, parents and table values. Lives for one read or write.
class VYN_xmlSpeaker : public VYN_fileFormat {
 public:
  using VYN_fileFormat::EndOfBlock;
  using VYN_fileFormat::WriteDoubleList;
  using VYN_fileFormat::WriteField;

  explicit VYN_xmlSpeaker(VYN_network* network);
  ~VYN_xmlSpeaker() override;

  // 0 after the BIF element was read (also when the input ends inside it,
  // outside NETWORK). Failures: the analyser's opening codes, -2 without a
  // BIF element ("[BIF] : Tag Not found"), with text before the document's
  // first element (FindRootElement) or with a VERSION other than "0.3",
  // the code of a failed element directly inside BIF (-127 for one that is
  // not NETWORK; -128 for an input that ends inside NETWORK), and an input
  // error of the analyser (-126), whatever was built so far staying in the
  // network. A failed statement inside NETWORK, VARIABLE or DEFINITION is
  // logged, skipped, and the read goes on.
  int ReadNetwork(const char* path) override;
  // Whether the file opens and holds a BIF element (FindRootElement): 0,
  // or the failure (logged), so that a file without one leaves the network
  // as it was.
  int ProbeFile(const char* path) override;
  // Refuses with -2, before anything is opened, a network with a node that
  // the format cannot hold ("ERROR: Node [<id>] cannot be written in the
  // XMLBIF format", then the message naming its kind: RefuseNetwork): a
  // chance kind without outcomes or table, a decision without outcomes, any
  // utility but a utility table, a node without a definition; also a node
  // with a number the reader does not read back (CheckWrittenNumbers), or an
  // identifier that it would not take back as it stands
  // (CheckWrittenIdentifiers). Otherwise writes the file through a temporary
  // file that replaces the target only when complete, with a notice for a
  // dynamic network (NoteTemporalLeftOut); 0 or the failing status.
  int WriteNetwork(const char* path) override;
  // Never: the reader takes only finite numbers.
  bool ReadsBackInfinity(int type) const override;
  // The network's identifier is written, as the network's NAME; no
  // submodel's.
  bool WritesSubmodelId(int handle) const override;
  // False: the reader takes identifiers of any length.
  bool BoundsWrittenIdentifiers() const override;

  // Consumes tokens through the next closing tag of any name ("<" "/" name
  // ">"), free text skipped whole; 0, or the analyser's code when the input
  // ends first.
  int SkipStatement() override;
  // The values separated by ", ", without parentheses; `whole` as in the
  // base.
  int WriteDoubleList(const VYN_doubleArray& list, int whole) override;
  // Broken lines inside an escaped string end with a backslash and a blank;
  // afterwards with nothing.
  int WritingLiteralString() override;
  int LiteralStringWroten() override;

  // Reading. An element reader answers -129 (nothing consumed) when the
  // next element is not its own. Where an element must stand, one of a name
  // the format does not have is logged with the line of its name and
  // skipped whole (-127): "Misplaced statement" inside BIF, "Unknown Net
  // Field", "Unknown Node Field" and "Unknown Definition Field" inside
  // NETWORK, VARIABLE and DEFINITION.
  // One element inside BIF: NETWORK, or "Misplaced statement" (-127).
  int ReadXMLStatement();
  int ReadNet();
  // One element inside NETWORK: NAME, PROPERTY, VARIABLE or DEFINITION.
  int ReadNetStatement();
  int ReadNetField();
  // VARIABLE: the node with its name and outcomes.
  int ReadNode();
  int ReadNodeStatement(int handle);
  int ReadNodeField(int handle);
  // DEFINITION: the FOR node's arcs from its GIVEN nodes, then its table.
  // A definition without a FOR element names no node: logged with the line
  // of its opening tag ("ERROR: DEFINITION without [FOR] entry. Ignored.",
  // -127) and nothing of it applied.
  int ReadDefinition();
  int ReadDefinitionStatement();
  int ReadDefinitionField();
  // "<" TAG ">" text "<" "/" TAG ">" (or "<" TAG "/>" for no text): the text
  // between the tags, entities decoded and trimmed, goes to out. -129 with
  // nothing consumed when the next element is not TAG; a missing piece of
  // markup is logged (-127).
  int ReadTagIdData(const char* tag, std::string& out);
  // The same with a list of numbers separated by blanks as the content,
  // appended to values; a token that is not a number ends the list (and the
  // closing tag is then missing).
  int ReadTagDoubleListData(const char* tag, VYN_doubleArray& values);
  // The PROPERTY element at the input, skipped without a message through
  // its closing tag; -129 when it is not next, else 0.
  int SkipProperty();
  // "<" TAG ">", and "<" "/" TAG ">": 0, or the first failing Match's code
  // (nothing logged).
  int ReadOpeningTag(const char* tag);
  int ReadClosingTag(const char* tag);
  // The identifier TAG: 0, or the failing Match's code.
  int AcknowledgeOpeningTag(const char* tag);
  // The attribute VERSION = "value": -129 when VERSION is not next; -2 when
  // the value is empty or differs from `version` over the value's length.
  int CheckBIFVersion(const char* version);
  // The attribute TYPE = "value": VYN_CPT for a prefix of "chance" or
  // "nature", VYN_LIST for one of "decision", VYN_TABLE for one of
  // "utility" (first match in that order); -2 for another or an empty value,
  // -129 when TYPE is not next.
  int IdentifyNodeType();

  // Markup scanners
  // Consumes "<" BIF as the document's first element, passing over what XML
  // allows before it: white space, the XML declaration and other processing
  // instructions, comments and a document type declaration (its internal
  // subset of declarations, comments, processing instructions and
  // parameter-entity references included). When the first element has
  // another name, the BIF element is looked for inside it (FindXMLTag).
  // Anything else there is no XML, and is refused at its first token:
  // "ERROR: '<token>' : Not XML: text before the root element" (-2), so an
  // input that never ends is not read on. At the end of the input "ERROR:
  // [BIF] : Tag Not found" (-2); an input error as the analyser answers it
  // (-126 for an unknown character). Nothing that is skipped is kept.
  int FindRootElement();
  // Consumes tokens and free text through "<" TAG; comments and other
  // declarations on the way are skipped. When the input runs out: logged
  // "ERROR: [TAG] : Tag Not found" (-2) with `report` set, else the
  // analyser's code.
  int FindXMLTag(const char* tag, int report);
  // Leaves the next "<" that opens one of the format's elements, or a
  // closing tag, as the next token; comments, declarations and elements of
  // other names (through their closing tags) are skipped. 0, or the
  // analyser's code at the end of the input.
  int FindNextValidXMLTag();
  // Consumes through "<" "/" TAG ">"; 0, or at the end of the input the
  // analyser's code (logged as "ERROR: [TAG] : Tag Not found", -2, with
  // `report` set).
  int FindClosingXMLTag(const char* tag, int report);
  // After "<" "!": skips a comment ("-" ... "->") or another declaration
  // (through its ">"); 0 or the analyser's code.
  int SkipXMLComment();
  // A look-ahead that consumes nothing: 1 when the next tokens are "<" "/"
  // TAG ">", or at the end of the input; else 0.
  int EndOfBlock(const char* tag);
  // Steps back over the analyser's last token and reads the next two again:
  // 0, or -111 when that cannot be done.
  int TryPushingBack();

  // Token tests. The Is* element tests look at "<" and the name after
  // it and consume nothing: 1 or 0.
  int IsNet();
  int IsNode();
  int IsDefinition();
  int IsField(const char* const* table);
  int IsNetField();
  int IsNodeField();
  int IsDefinitionField();
  int IsNetStatement();
  // Whether the current token is one of the format's element names (the
  // argument is not used).
  int IsValidTag(const char* tag);
  // Whether the current token is the punctuator text, "/", or a lone "-".
  int IsPunctuator(const char* text);
  int IsDivide();
  int IsMinusSign();

  // Writing. Each answers 0 or the output file's status.
  int WriteNet();
  // The XML declaration, a comment naming the format and the DTD.
  int WriteXMLBIFHeader();
  // A line feed and "<BIF VERSION="0.3">".
  int WriteXMLBIFVersion();
  // The NETWORK's NAME element: the network identifier.
  int WriteNetFields();
  // The VARIABLE elements, then the DEFINITION elements.
  int WriteNetStatements();
  int WriteNodes();
  int WriteNode(int handle);
  int WriteDefinitions();
  int WriteDefinition(int handle);
  // The indentation, "<" TAG ">" and, when asked, a line feed.
  int WriteOpenningTag(const char* tag, int newline);
  // The indentation when asked, "</" TAG ">" and a line feed.
  int WriteClosingTag(const char* tag, int indent);
  // The indentation, "<" TAG ">" text "</" TAG ">" and a line feed.
  int WriteField(const char* tag, const char* text);
  // The XMLBIF word of a definition type: "decision" for bit 0x1, else
  // "chance" for 0x2 or 0x4, else "utility" for 0x8; otherwise "Unknown"
  // after logging "ERROR: Unsupported node type" (-2).
  const char* GetNodeKind(int bits);

 private:
  // Whether the format can hold the node (see WriteNetwork): 1 or 0, or
  // VYN_OUT_OF_MEMORY when its table could not be had to tell.
  int CanWrite(int handle) const;
  // Pieces of FindRootElement. After "<" with the next token peeked: a
  // processing instruction, a comment or another declaration (the document
  // type too where `doctype` is set), skipped through its end;
  // VYN_FIELD_NOT_MATCHED with nothing consumed when none starts there.
  int SkipMarkupDeclaration(bool doctype);
  // Each after the markup that opens it ("<" "?", "<" "!" "-", "<" "!"
  // "DOCTYPE", the "[" of the internal subset, "<" "!" NAME): through the
  // end of what it skips. 0, the refusal of text (-2) or the analyser's
  // code (-111 at the end).
  int SkipInstruction();
  int SkipCommentRest();
  int SkipDocumentType();
  int SkipInternalSubset();
  int SkipDeclarationRest();
  // The current token, where XML allows no text: logged, -2.
  int RefuseText();
  // Skips free text to the next "<" (left as the next token); a token that a
  // look-ahead left waiting is taken first. 0 or the analyser's code.
  int SkipToMarkup();
  // Consumes the next "<" that opens no comment (comments and declarations
  // are skipped) and peeks the token after it, which is then the current
  // one. 0, or the analyser's code at the end of the input.
  int NextMarkup();
  // After the look-ahead found "<" NAME, the one of the format's elements
  // that does not belong where it stands (or a stray closing tag): logged
  // "ERROR: '<name>' : Misplaced statement" (-127) and skipped whole.
  int Misplaced();
  // The element at the input ("<" NAME, or a closing tag) logged as
  // "ERROR: '<name>' : <what>" (-127) with the line of its name, and
  // skipped whole, what it holds included.
  int RefuseElement(const char* what);
  // Consumes free text, comments, declarations and processing
  // instructions through the next "<" that opens an element or a closing
  // tag; the name (or "/") after it is the current token. 0, or the
  // analyser's code at the end of the input.
  int FindNextElement();
  // Where an element inside BIF, NETWORK, VARIABLE or DEFINITION must
  // stand: leaves the next "<" as the next token. 0 for a closing tag or
  // one of the format's elements; -129 for an element of another name (the
  // caller reports it); the analyser's code at the end of the input.
  int NextStatement();
  // "<" TAG ">" free text "<" "/" TAG ">" (or "<" TAG "/>"): the text as it
  // stands, and the line where it starts. Codes as ReadTagIdData.
  int ReadElement(const char* tag, std::string& raw, int& line);
  // Whether the next tokens are the given texts; consumes nothing. Up to
  // four texts; the current token holds the first that did not match.
  int LookAhead(const char* const* texts, int count);
  // "<" "/" TAG ">", each piece's absence logged (-127).
  int ExpectClosingTag(const char* tag);
  // The attributes of the BIF tag through its ">": VERSION must be there.
  int ReadBIFAttributes();
  // The rest of a tag through its ">", tokens of it already read included;
  // `empty` tells a tag that ends with "/>". 0 or the analyser's code.
  int SkipTagRest(bool& empty);
  // After "<" NAME (and maybe some of its attributes): the rest of the
  // element, through its closing tag, nested elements counted.
  int SkipElementBody(const std::string& name);
  // The last field an element may hold: a PROPERTY (skipped, 0), else
  // "ERROR: '<token>' : <what>" (-127).
  int PropertyOrUnknown(const char* what);
  // A failed statement inside NETWORK, VARIABLE or DEFINITION: the element
  // that failed is skipped (SkipStatement unless it skipped itself). 0, or
  // the analyser's code when the input ended.
  int Recover(int res);
  // The handle of the node that a FOR or GIVEN text names (the node of
  // that NAME, else the node whose identifier is the text made valid), or
  // -2.
  int FindNamedNode(const std::string& text) const;

  VYN_stringArray outcomeTexts;  // of the VARIABLE being read, as they stand
  VYN_intArray parentHandles;    // of the DEFINITION being read, in file order
  VYN_doubleArray tableValues;
  int forNode;    // the DEFINITION's node; -1 while none is known
  bool hadFor;    // the DEFINITION had a FOR element (known node or not)
  bool hadTable;  // the DEFINITION had a TABLE
  // Set by an element reader that skipped its own element after a failure.
  bool skipped;
  // The NETWORK's name and identifier, set on the network when its element
  // ends (node identifiers may then repeat the network's).
  bool hasNetworkName;
  std::string networkName;
  // A NETWORK element was begun.
  bool networkBegun = false;
  // The nodes made with generated identifiers until their NAME sets one.
  VYN_generatedIds generatedIds{nullptr};
  // Each VARIABLE's NAME as the file gives it, with its node.
  std::unordered_map<std::string, int> fileNames;
};

#endif
