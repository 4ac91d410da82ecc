#ifndef VYN_FORMATS_TEXT_FILEFORMAT_H
#define VYN_FORMATS_TEXT_FILEFORMAT_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/text/lexical.h"
#include "foundation/errorstrings.h"
#include "foundation/textfile.h"
#include "foundation/vynobject.h"

class VYN_network;
class VYN_node;
class VYN_nodeDefinition;
class VYN_stringArray;
class VYN_doubleArray;
class VYN_intArray;

// One output file written so that a failed write never damages what the
// target held. Symbolic links are followed to their final target (a dangling
// link: the file it points to is created; the link stays a link). A missing
// target, or a regular file with one link, gets the bytes in a new file beside
// it, which takes its place only when every byte reached it (owner and mode of
// an existing file kept where the process may); an existing file that the
// caller may not write is refused, though the folder would allow the rename.
// Anything else (a device, a FIFO, a socket, a regular file with several hard
// links) is never replaced: the bytes are collected in memory and written
// into the target in place when the writing succeeded, every write and the
// close checked (a regular file is cut to the new length afterwards). Every
// writer of every format writes through it by
// VYN_fileFormat::WriteStreamSafely.
//
// Every failure is logged as "WRITE FILE FAILED: <path> (<reason>)", the
// reason being the system's text for the failing call ("Permission denied",
// "No such file or directory", "Is a directory", "No space left on device")
// or, when the writing itself stopped, its status; a failure for want of
// memory (-42) as "Not enough memory to write <path>". Temporary files are
// named ".vyn<pid>_<number>.tmp", the number new for every file the process
// makes, so that files left by others never stop a write.
class VYN_safeOutput {
 public:
  VYN_safeOutput() = default;
  VYN_safeOutput(const VYN_safeOutput&) = delete;
  VYN_safeOutput& operator=(const VYN_safeOutput&) = delete;
  // An output that was opened and not finished is abandoned: its stream is
  // closed and its temporary file removed; the target stays as it was.
  ~VYN_safeOutput();

  // Opens the stream for writing `path`. 0; -103 logged (a null path, a
  // missing or read-only folder, an existing file the caller may not write,
  // a folder as target, a FIFO without a reader, a socket); -42 when no
  // memory can be had.
  int Open(const char* path);
  // The stream to write to; null unless open. Owned here.
  FILE* Stream() const { return stream; }
  // Ends the write. `status` is what the writing gave: on 0 the stream is
  // flushed, checked and closed and the written bytes take the target's
  // place; otherwise (or when any of that fails) the temporary file is
  // removed and the target stays as it was (a target written in place may
  // hold part of the bytes when the writing into it failed). 0, or the
  // status (-103 where the writing gave 0) logged.
  int Finish(int status);

 private:
  // The stream functions of the temporary file (the cookie is this output).
  static ssize_t WriteTemporary(void* cookie, const char* data, std::size_t size);
  static int CloseTemporary(void* cookie);
  // Creates the temporary file beside the target and its stream; false
  // (the reason noted) when it cannot be had.
  bool OpenTemporary(const struct stat* existing);
  void Abandon();
  // Keeps the errno value of the first failure, for the message.
  void NoteFailure(int error);
  // Abandons the output and logs the failure with its reason; code.
  int Failed(int code);
  // Copies the collected bytes into the target opened in place; false when a
  // write, the cut or the close failed.
  bool WriteInPlace();

  FILE* stream = nullptr;
  std::string target;     // the file that a successful write replaces
  std::string temporary;  // the file being written
  int temporaryFd = -1;   // its descriptor, closed with the stream
  std::string shown;      // the path as the caller gave it, for messages
  int failure = 0;        // errno of the first failure, 0 while none
  // Writing in place: the open target, and the memory stream's buffer.
  int targetFd = -1;
  bool cutTarget = false;  // a regular file: cut to the written length
  char* buffer = nullptr;
  std::size_t bufferSize = 0;
};

// Abstract base of every file-format object ("speaker"). A speaker is bound
// to one network when it is made, serves one VYN_network::ReadFile or
// WriteFile and is then deleted; it reads and builds the network only through
// the network's public operations. The network does not own it.
//
// For readers it offers a view of the token stream of a lexical analyser
// (peek-and-match tests, field, list and block readers, statement recovery,
// messages carrying the input line); for writers, escaped strings, fields,
// lists and blocks written through the speaker's output file. The speaker
// owns its analyser (only during a read) and its output file.
class VYN_fileFormat : public VYN_object {
 public:
  // Capacity of the composed reading-error message, terminator included;
  // longer messages are cut to fit.
  static constexpr int kMessageSize = 1021;
  // WriteString writes at most this many characters of a text, and the
  // writers refuse a longer identifier: the longest token the readers take.
  static constexpr int kMaxWrittenString = 10210;
  static_assert(kMaxWrittenString == VYN_lexicalAnalizer::kTokenTextSize - 1,
                "what the writers write must be what the readers read back");

  // Binds the network (not owned); the speaker is ready, with the case flag
  // set (keyword tests compare exactly).
  explicit VYN_fileFormat(VYN_network* network);
  VYN_fileFormat(const VYN_fileFormat&) = delete;
  VYN_fileFormat& operator=(const VYN_fileFormat&) = delete;
  // Closes the output file and deletes the analyser.
  ~VYN_fileFormat() override;

  // Speaker interface, called by the network
  // Parses the named file into the bound network; 0 or a negative status
  // (VYN_SYNTAX_ERROR after logging the message, VYN_FILE_IO_FAILED when the
  // file cannot be opened, among others).
  virtual int ReadNetwork(const char* name) = 0;
  // Writes the bound network to the named file without changing it; 0 or a
  // negative status.
  virtual int WriteNetwork(const char* name) = 0;
  // Checks, before the network is emptied for a read, that the named file
  // can be read and holds a network of this format, so that a read that
  // cannot begin leaves the network as it was: 0, or the failure (logged).
  // The base runs StartNetwork for a format read through the lexical
  // analyser (InputTable not 0) and answers 0 for any other. The input a
  // probe opened stays open, and ReadNetwork of the same name goes on from
  // where the probe stopped, so a file is opened and read once (a pipe
  // serves as well as a file).
  virtual int ProbeFile(const char* name);
  // True when the network must skip its identifier-uniqueness test (or its
  // cycle test) while this format is read; false in the base.
  virtual bool SuppressIdInUse() const;
  virtual bool SuppressAcyclic() const;
  // The caller's extension object of ReadFile or WriteFile; the base ignores
  // it.
  virtual void SetUserExtension(void* extension);
  // Whether a step of the read ran out of memory (NoteOutOfMemory): the
  // read then fails with VYN_OUT_OF_MEMORY, whatever ReadNetwork answers.
  bool RanOutOfMemory() const { return outOfMemory; }

  // Recovery
  // Consumes tokens up to the ";" that ends the current statement at brace
  // depth 0 and leaves that ";" unconsumed; 0. It also stops, unconsumed, at
  // a "}" that would close the enclosing block (0). When the input ends (or
  // a token cannot be had) the analyser's code is logged with its default
  // text and returned.
  virtual int SkipStatement();
  // SkipStatement.
  virtual int SkipBlock();

  // Parenthesised lists: "(" elements separated by "," ")". Elements are
  // appended to what the array holds. A failing element returns its code at
  // once without a message; a missing "(" or ")" is logged (MatchError).
  // The string readers answer -567 for an array that is not ready.
  virtual int ReadStringList(VYN_stringArray& list);         // identifiers
  virtual int ReadStringLiteralList(VYN_stringArray& list);  // strings
  virtual int ReadDoubleList(VYN_doubleArray& list);         // numbers
  virtual int ReadIntegerList(VYN_intArray& list);           // integers

  // Lists written between "(" and ")" separated by ", ". `whole` nonzero
  // writes every element of the array's capacity (its vector view), zero only
  // its items (its list view).
  virtual int WriteStringList(const VYN_stringArray& list, int whole);
  // Each element escaped between double quotes; a line break before an
  // element when fewer than 3 columns remain on the line.
  virtual int WriteStringLiteralList(const VYN_stringArray& list, int whole);
  virtual int WriteDoubleList(const VYN_doubleArray& list, int whole);
  virtual int WriteIntList(const VYN_intArray& list, int whole);

  // Fields: NAME "=" value
  // -2 for a null name; -129 (nothing consumed) when the next token is not
  // the identifier `name`; the failing MatchError's code (logged) when "=" or
  // a value of the token kind is missing; 0 with the value in the current
  // token.
  virtual int ReadField(const char* name, int kind);
  // The head of a named field: NAME and then `sign` ("=" unless given).
  // VYN_FIELD_NOT_MATCHED when the next token is not the identifier NAME
  // (nothing consumed), the failing MatchError's code (logged) when the sign
  // does not follow; 0.
  int MatchAssignment(const char* name, const char* sign = "=");
  // ReadField with an integer value, converted.
  virtual int ReadIntField(const char* name, int& value);
  // ReadField with an identifier value: 1 for TRUE, 0 for FALSE; any other
  // identifier is logged ("Boolean Expected") with -127.
  virtual int ReadBooleanField(const char* name, int& value);

  // Field statements: at the current indentation the name, " = ", the value,
  // ";" and a line feed. Nothing is written (0) for a null name, or a null
  // text where there is one. The status of the output file (-103 without an
  // open file or after a stream error) or 0.
  virtual int WriteField(const char* name, const char* text, int quoted, int escaped);
  virtual int WriteIntField(const char* name, int value);
  // "TRUE" for a nonzero value, else "FALSE".
  virtual int WriteBooleanField(const char* name, int value);
  // The text quoted and escaped.
  virtual int WriteStringField(const char* name, const char* text);

  // Blocks
  // The base reads nothing and answers 0; formats override it.
  virtual int ReadStartBlock(const char* name);
  // MatchError of the closing brace.
  virtual int ReadEndBlock();
  // The base writes nothing and answers 0; formats override it.
  virtual int WriteStartBlock(const char* name);
  // Decreases the indentation, writes "};" and a line feed at the current
  // indentation, decreases it again (the two levels a block opens).
  virtual int WriteEndBlock();
  // 1 when the next token's text is "}" or no token can be had (the end of
  // the input ends every block); else 0.
  virtual int EndOfBlock();

  // Logs a reading error with "(line %d) : " and the analyser's line in
  // front; returns code. Code 0 logs nothing. A null message logs the code's
  // default text. Once the input failed (a lexical error, a file that ends
  // inside a string or comment, a read error: all logged where they
  // happened) nothing more is logged, so that error is reported alone. A
  // failure for lack of memory (VYN_OUT_OF_MEMORY) ends the read
  // (NoteOutOfMemory).
  virtual int LogFileReadingError(int code, const char* message);

  // Named list statements: at the current indentation the name, " = ", the
  // list through the virtual list writer, ";" and a line feed.
  virtual int WriteStringList(const char* name, const VYN_stringArray& list, int whole);
  virtual int WriteStringLiteralList(const char* name, const VYN_stringArray& list, int whole);
  virtual int WriteDoubleList(const char* name, const VYN_doubleArray& list, int whole);
  virtual int WriteIntList(const char* name, const VYN_intArray& list, int whole);

  // Brackets around the writing of every escaped string (WriteString); the
  // base does nothing and answers 0.
  virtual int WritingLiteralString();
  virtual int LiteralStringWroten();

  // Token tests (a read must be in progress)
  // Peeks the next token; it matches when its kind is `kind` and, when text
  // is given, its text equals text (ignoring case); an expected punctuator
  // text is also met by any token that equals its beginning (so "=" accepts
  // the equal-sign token). A match consumes the token and answers 0 (the
  // current token then holds it); no match answers -127 with nothing
  // consumed. The analyser's code when no token can be had (-111 at the end
  // of input, -126, -128); -2 without an analyser. Logs nothing.
  int Match(int kind, const char* text) {
    if (!analyzer) return VYN_OUT_OF_RANGE;
    int res = Peek();
    if (res != VYN_NO_ERROR) return res;
    if (ClearlyNoMatch(kind, text) || !TokenMatches(kind, text)) return VYN_SYNTAX_ERROR;
    analyzer->Match();
    return VYN_NO_ERROR;
  }
  // Match, but a failure composes a message and logs it with the line
  // prefix; -127 (also when no token can be had).
  int MatchError(int kind, const char* text);
  // Compose MatchError's message into the message buffer: for a token that
  // does not match, and for the end of input (or a lexical error).
  void ComposeErrorMessage1(int kind, const char* text);
  void ComposeErrorMessage2(int kind, const char* text);

  // 1 when the current token's text equals word (any of words, a
  // null-terminated list) under the case flag; no peek.
  int CompareToken(const char* word) const;
  // ASCII lower case, whatever the process locale (keywords ignore case so).
  static unsigned char LowerAscii(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
  }
  int MultiCompareToken(const char* const* words) const;
  // Peek; -111 when no token can be had (any code of the analyser answers
  // -111 here), else 1 or 0.
  int IsToken(const char* word);  // the text equals word, any kind
  int IsOneOf(const char* const* words);
  int IsComma();        // punctuator ","
  int IsParentheses();  // punctuator "("
  int IsIdentifier();
  int IsInteger();
  int IsString();
  int IsDouble();  // integer or real number
  int IsNumber();  // integer or real number

  // Match a real number or an integer (an integer, a string, an identifier)
  // and convert (copy) its text; the failing Match's code otherwise.
  int GetDouble(double& value);
  int GetInteger(int& value);
  // GetDouble and GetInteger where a number must stand: a failure is logged
  // as MatchError's is ("ERROR: '<token>' : Real Number expected" or
  // "... : Integer expected"; "ERROR: End of File : Expecting Integer" at
  // the end of the input) and answers -127.
  int GetDoubleError(double& value);
  int GetIntegerError(int& value);
  int GetString(std::string& text);
  int GetToken(std::string& text);

  // The token of the latest peek; its text stays valid until the next peek
  // of this speaker. Kind VYN_TOKEN_NONE and "" when no token could be had.
  const VYN_token& CurrentToken() const { return token; }
  // The last composed reading-error message.
  const char* GetMessage() const { return message; }
  // The case flag: nonzero compares keywords exactly, zero ignores case.
  void SetCaseSensitive(bool exact) { caseFlag = exact ? 1 : 0; }
  bool IsCaseSensitive() const { return caseFlag != 0; }

  // Writing
  // Writes at most kMaxWrittenString characters of text to the output file,
  // breaking long lines (continuation lines indented). Escaped: tab, line
  // feed, carriage return, double quote and backslash become \t \n \r \" \\,
  // and the escaped text is written between WritingLiteralString and
  // LiteralStringWroten. The output file's status; 0 for a null text.
  int WriteString(const char* text, int escaped);
  // The same after the current indentation, without the bracket.
  int WriteStringIndented(const char* text, int escaped);
  // The escaped form of source (see WriteString). The char form writes at
  // most targetSize bytes, terminator included, and never cuts an escape
  // pair: -2 when the escaped text did not fit (target then holds the part
  // that did), -2 for a null target or targetSize below 1; nothing for a
  // null source (target becomes "" when it can). 0 otherwise.
  static int TranslateString(const char* source, char* target, std::size_t targetSize);
  static void TranslateString(const char* source, std::string& target);
  // The output file's maximum line length (VYN_textFile::SetMaxLineLength).
  int SetMaxFileLineLength(int length);

  // Writes the file `path` through a VYN_safeOutput, the one way every
  // writer writes a file: `write` lays out the content on the stream it is
  // given (0 or a negative status); the target is replaced only when it
  // answers 0 and every byte was written, and otherwise stays as it was with
  // no file left beside it. 0, or the failing status logged: -103 for an
  // output failure as "WRITE FILE FAILED: <path> (<reason>)", -42 (also for
  // std::bad_alloc out of `write`, which goes no further) as "Not enough
  // memory to write <path>".
  int WriteStreamSafely(const char* path, const std::function<int(FILE*)>& write);
  // WriteStreamSafely through outputFile, which `write` writes to. A step
  // that noted a failure (NoteWriteFailure) fails the write with it.
  int WriteFileSafely(const char* path, const std::function<int()>& write);
  // Notes the failure of a step of a write whose caller does not pass it on
  // (a list of identifiers that could not be built): the write fails with
  // the first status noted. Returns res; 0 notes nothing.
  int NoteWriteFailure(int res) {
    if (res != VYN_NO_ERROR && writeFailure == VYN_NO_ERROR) writeFailure = res;
    return res;
  }
  // The network's partial ordering (parents first) as the writers write the
  // nodes: 0, or VYN_OUT_OF_MEMORY when it cannot be had whole (nothing
  // logged).
  int GetWriteOrder(VYN_intArray& order) const;

  VYN_network* GetNetwork() const { return network; }

  // Logs "ERROR: Node [<id>] is of kind <kind>, which the <format> format
  // cannot hold" with `code`, the kind as the node's definition names its
  // type ("ERROR: Node [<id>] has no definition, which ..." without one);
  // answers code. The message that follows a writer's refusal of a node
  // for its kind, in every format.
  static int LogRefusedKind(const VYN_node& node, const char* format, int code);
  // Whether an identifier read from a file may be taken as it stands: a
  // letter, then letters, digits and "_". The engine's own temporary
  // identifiers (beginning with "@"), which the model takes without the
  // identifier rules, are not taken from a file, since no writer can write
  // them back. Otherwise "Illegal identifier" is logged with -30, as the
  // model logs any other identifier it refuses, and the answer is false.
  static bool TakesFileIdentifier(const char* id);

 protected:
  // Makes a new analyser with the lexical table `table` and starts it on the
  // file; the analyser's code (-103 when the file cannot be opened, -102 for
  // an empty file), -42 when no memory can be had. A previous analyser is
  // deleted first.
  int StartAnalyser(int table, const char* path);
  // The opening of a read, shared by ProbeFile and the format's ReadNetwork
  // so that both judge a file alike: starts the analyser on path with
  // InputTable, lets PrepareInput adjust it, and checks that the first token
  // starts a network (StartsNetwork). 0 with that token next; otherwise the
  // analyser's code (-103 cannot open, -102 empty file, -42 no memory; all
  // logged with the path), the analyser's code for a first token that
  // cannot be lexed (logged by it), or -2 logged as "No network found in
  // <path>" for an input without tokens or whose first token starts no
  // network of this format. After a probe of the same path it answers 0 at
  // once: the probe's analyser stands at that token.
  int StartNetwork(const char* path);
  // Notes that a probe of path left its input open (the analyser, or a
  // format's own load) for the read that follows.
  void KeepProbedInput(const char* path);
  // True, once, when a probe of path left its input open (the read then
  // goes on with it); false otherwise.
  bool TakeProbedInput(const char* path);
  // The lexical table this format's files are read with; 0 (the base) for a
  // format that does not read through the analyser.
  virtual int InputTable() const;
  // Called once the analyser has opened the file, before the first token is
  // taken (a format's extra separators); 0 or a failure. The base answers 0.
  virtual int PrepareInput();
  // Whether the next token starts a network of this format: 1 or 0. Called
  // with a token peeked. The base answers 1.
  virtual int StartsNetwork();
  // Deletes the analyser; the current token is reset.
  void EndAnalyser();

  // The analyser's current input line; 0 outside a read.
  int GetLineNumber() const;
  // Peeks the next token into the current token; the analyser's code when
  // none can be had (the current token is then kind VYN_TOKEN_NONE, "").
  // After an input error every peek answers that error again: the read
  // stops there.
  int Peek() {
    // The readers try one field name after another on the same token: while
    // the analyser has not moved, the token held is the answer.
    if (heldChanges != 0 && analyzer->GetChangeCount() == heldChanges) return VYN_NO_ERROR;
    return PeekNext();
  }
  // Stores the message (cut to kMessageSize - 1 characters).
  void SetMessage(const std::string& text);
  // Logs text (cut to the message buffer) with the line prefix; code.
  int LogReadError(int code, const std::string& text);
  // The same with the prefix of another line (a message about a token that
  // was read before a look-ahead moved on).
  int LogReadErrorAtLine(int line, int code, const std::string& text);
  // "ERROR: '<current token>' : <what>" with -127.
  int LogTokenError(const char* what);
  // A failed list read (ReadStringList and the other list readers) whose
  // element did not match, which the list reader does not log: logged here
  // as MatchError would ("ERROR: '<token>' : Integer expected"); returns
  // res unchanged.
  int ReportListFailure(int res);
  // A list of numbers that does not fill a table: "ERROR: Node [<id>] was
  // expecting <size> numbers but <count> were read" with -2 (`what` in
  // place of "numbers", `code` in place of -2, when given).
  int LogWrongCount(const char* id, long long size, long long count, const char* what = "numbers",
                    int code = VYN_OUT_OF_RANGE);
  // The value truncated toward zero; false (out untouched) when it is not a
  // number or does not fit in an int.
  static bool TruncateToInt(double value, int& out);

  // For the formats that give the tables apart from the nodes (Hugin's
  // potentials, MSBN's probability blocks): the file gave the node a table
  // statement (its failure, if any, logged where it was read).
  void NoteTableGiven(int handle);
  // The same formats: the file gave the node its parents (a potential, a
  // definition head), which a decision, having no table, takes only there.
  void NoteParentsGiven(int handle);
  // Logs, with the line prefix (where the input ended), every chance node
  // with a probability table and every utility node of the network that the
  // read gave no table statement: "ERROR: Node [<id>] has no table in the
  // file; it is left uniform" ("...; it is left at 0" for a utility), and
  // every decision it gave no parents: "ERROR: Node [<id>] has no parent
  // list in the file; it is left without parents", each with -2, so that a
  // file cut before its tables never reads silently. The read goes on (0).
  void ReportNodesWithoutTables();

  // Shared by the readers of the foreign formats
  // "(" elements ")" with nothing but the analyser's separators between
  // them: strings (-567 for an array that is not ready), numbers, integers.
  // A missing "(" or ")" (also after an element of another kind) is logged
  // (-127); -42 when memory runs out.
  int ReadSeparatedStrings(VYN_stringArray& list);
  int ReadSeparatedNumbers(VYN_doubleArray& list);
  int ReadSeparatedIntegers(VYN_intArray& list);
  // The parents of a definition, one identifier each while identifiers come:
  // an arc from each to child in file order (which fixes the order of the
  // parents and so the layout of the table). A parent that cannot be added
  // is logged ("Couldn't add arc from parent node") and passed over. The
  // whole list is read and judged first (CheckParentTable): a table that
  // could not be built takes no arc and stops the read.
  void ReadParentArcs(int child);
  // Whether child's table over its parents and the nodes of `parents` (in
  // addition, each once; handles that name no node count for nothing) stays
  // within VYN_Dmatrix::kMaxEntries entries. Only the kinds that keep a table
  // over their parents count (CPT, truth table, utility table). 0, or
  // VYN_OUT_OF_MEMORY logged as "ERROR: Node ("<id>") cannot take its
  // parents: its table would hold <n> entries, more than the limit of <max>"
  // with the line prefix, which ends the read. Costs one pass over the
  // parents, so a file declaring such a table is refused without building
  // any part of it.
  int CheckParentTable(int child, const std::vector<int>& parents);
  // The rest of a node declaration after its keyword: ID "{" statements "}".
  // The node is made with AddNode(kind, ID) (a refusal logged as "Couldn't
  // Create Node" under AddNode's code); without its "{" it is deleted (the
  // expectation logged, -127), since it would keep states the file never
  // gave it; its statements are read with `statement`(handle); a node that
  // ends not ready is logged ("Node not ready (valid). Node (...) deleted",
  // -567, no line prefix) and deleted, without the message when not
  // `reportDeleted`. 0 with the kept node's handle in `handle` (-1 after
  // such a deletion); the failing code otherwise.
  int ReadNodeBody(int kind, const std::function<int(int)>& statement, int& handle,
                   bool reportDeleted = true);

  // Shared by the writers of the foreign formats
  // Whether the table formats hold the kind: chance kinds written as their
  // probability table (CPT, truth table, noisy-MAX, noisy-adder), decisions
  // and utility tables.
  static bool IsTableFormatKind(int type);
  // Whether a node of the network has a definition of this type; the first
  // such node in handle order, or -1.
  bool HasNodeOfType(int type) const;
  int FindNodeOfType(int type) const;
  // The first node of a kind IsTableFormatKind refuses (or without a
  // definition), logged as "ERROR: '<id>' : Node type not supported by
  // <format>" and then by LogRefusedKind, both with -2; 0 when there is
  // none.
  int CheckTableFormatKinds(const char* format) const;
  // The first node, in handle order, for which `test` answers true (it is
  // given the node's definition, null for a node without one); -1 when there
  // is none.
  int FindFirstNode(const std::function<bool(const VYN_nodeDefinition*)>& test) const;
  // A refusal of the whole network because of the node `handle`: logs
  // `refusal` as it stands, then LogRefusedKind, both with -2; answers -2.
  int RefuseNetwork(const char* refusal, int handle, const char* format) const;
  // Whether this format's reader reads an infinite number back unchanged
  // from the table of a node of definition type `type`. True in the base:
  // DoubleToString writes the infinities as "1e999" and "-1e999", which the
  // readers read back.
  virtual bool ReadsBackInfinity(int type) const;
  // Gives `visit` every number that this format writes of the node; the
  // base gives the definition's table (what the table formats write). 0, or
  // VYN_OUT_OF_MEMORY when that table cannot be built (a canonical node's
  // derived table beyond the matrix limit; the definition logged why).
  virtual int VisitWrittenNumbers(VYN_node& node, const std::function<void(double)>& visit) const;
  // What this format's reader would make of the node's table though it
  // reads each of its numbers back: the rest of the refusal that
  // CheckWrittenNumbers logs after "it holds ", or null when the table reads
  // back as written (or as the reader changes every table). Null in the base.
  virtual const char* TableNotReadBack(VYN_node& node) const;
  // The first node with a number that this format's reader would not read
  // back (NaN, which no reader reads; an infinity where ReadsBackInfinity is
  // false) or whose table it would not (TableNotReadBack), logged as
  // "ERROR: Node [<id>] cannot be written in the <format> format: it holds
  // <NaN|infinity|-infinity|what TableNotReadBack says>" with -2; 0 when
  // there is none. A node whose written table cannot be built
  // (VisitWrittenNumbers) is refused first, with "ERROR: Node [<id>] cannot
  // be written in the <format> format: its table cannot be built" and
  // VYN_OUT_OF_MEMORY. Writers ask it before anything is opened.
  int CheckWrittenNumbers(const char* format) const;
  // Whether this format writes the identifier of the submodel `handle`
  // (VYN_MAIN_SUBMODEL: the network's). False in the base.
  virtual bool WritesSubmodelId(int handle) const;
  // The first node (its own identifier or an outcome's), then the network
  // or a submodel that this format writes (WritesSubmodelId), with an
  // identifier that this format's reader would not take back as it stands:
  // one longer than kMaxWrittenString characters where the format bounds
  // them (BoundsWrittenIdentifiers: a text reader refuses such a token, and
  // a quoted one is cut on writing), or one that is not a valid identifier
  // (an identifier of the engine's own beginning with "@", which the model
  // takes without the identifier rules; no reader takes it back). Logged as
  // "ERROR: Node [<id>] cannot be written in the <format> format: an
  // identifier is longer than 10210 characters" (or "... is not a letter
  // followed by letters, digits and underscores"; "Network [<id>]",
  // "Submodel [<id>]" for those), the shown identifier cut to 64
  // characters, with `code`; 0 when there is none. Null and empty
  // identifiers pass: the writers write a stand-in for them.
  int CheckWrittenIdentifiers(const char* format, int code = VYN_OUT_OF_RANGE) const;
  // Whether this format's reader takes no token longer than
  // kMaxWrittenString characters; true in the base (the text formats).
  virtual bool BoundsWrittenIdentifiers() const;
  // Whether this format's reader takes a statement of this name inside a
  // node as a field of the node's own (ignoring case where the reader
  // does), so that a user property of that name, written as such a
  // statement, would not come back as the property. False in the base.
  virtual bool ReadsAsNodeField(const char* name) const;
  // The first node with a user property that ReadsAsNodeField claims,
  // logged as "ERROR: Node [<id>] cannot be written in the <format> format:
  // its user property [<name>] has the name of a node field" with -2; 0
  // when there is none.
  int CheckWrittenProperties(const char* format) const;
  // What a text writer asks before anything is opened: CheckWrittenNumbers,
  // then CheckWrittenIdentifiers, then CheckWrittenProperties.
  int CheckTextWritable(const char* format) const;
  // The end of a write in a format without temporal statements: when the
  // write answered 0 and a node of the network has a temporal type, logs
  // "Network [<id>] is dynamic: temporal types, temporal arcs, per-order
  // definitions and the slice count are not written in the <format> format"
  // with -1 (a notice: the file holds the network read as a static one).
  // Answers status.
  int NoteTemporalLeftOut(int status, const char* format) const;
  // The write of a foreign table format: refused with -2 before anything is
  // opened when `refusedNode` is a node's handle (the first node for which
  // the format refuses the whole network: RefuseNetwork(refusal, ...)), a
  // node's kind is not one the format holds (CheckTableFormatKinds(format))
  // or a number cannot be read back or an identifier is too long
  // (CheckTextWritable(format)); otherwise `write` lays the file out through
  // WriteFileSafely, four blanks per level, and NoteTemporalLeftOut follows.
  int WriteCheckedFile(const char* path, int refusedNode, const char* refusal, const char* format,
                       const std::function<int()>& write);
  // `write`(handle) for every node in the network's partial order (parents
  // first), each after a line feed and followed by one; the first failure
  // stops and is returned, else the output file's status.
  int WriteEachNode(const std::function<int(int)>& write);
  // Lists between "(" and ")" with `separator` between the elements:
  // `count` numbers from index `first` (through the splitting write, so a
  // long list breaks between elements; without the parentheses when not
  // `parenthesised`), `count` ints, `count` strings in double quotes,
  // escaped and never broken.
  int WriteNumberList(const VYN_doubleArray& items, int first, int count, const char* separator,
                      bool parenthesised = true);
  int WriteIntegerList(const VYN_intArray& items, int count, const char* separator);
  int WriteQuotedList(const VYN_stringArray& items, int count, const char* separator);
  // "(" the texts of count items, `separator` between them, ")" (the
  // parentheses only when `parenthesised`), through the splitting write,
  // which never cuts an item (WriteWhole).
  int WriteSeparatedItems(int count, const char* separator,
                          const std::function<void(int, std::string&)>& text, bool parenthesised = true);
  // Whether text fits on a line after the indentation, so that the
  // splitting write never cuts it.
  bool FitsALine(const std::string& text) const;
  // text through the splitting write when it fits a line; otherwise whole
  // on a line of its own (past the maximum length): no reader joins a number
  // or a word that a line break cut.
  int WriteWhole(const std::string& text);
  // The brackets of the formats that break a long quoted text over lines:
  // on, each broken line ends with a backslash and a blank and no break falls
  // inside an escape or before a blank (the reader joins the lines again,
  // dropping the blanks that start the next one); off, lines end plainly.
  // 0.
  int ContinueLiteralsWithBackslash(bool on);
  // WriteString without breaking the line: a quoted string broken across
  // lines would read back with the indentation of the next line in it.
  int WriteUnbrokenString(const char* text, int escaped);
  // The indentation, NAME, `sign`, the text (in double quotes and escaped as
  // asked, never broken), ";" and a line feed; nothing for a null name or
  // text.
  int WriteFieldWithSign(const char* sign, const char* name, const char* text, int quoted,
                         int escaped);

  // The statement loop of a block: reads statements until the closing brace
  // (or the end of the input), each followed by its ";". A failed statement
  // (it logged its failure) is skipped to its ";"; a statement without its
  // ";" is reported and what follows it up to the next ";" is skipped.
  template <typename Statement>
  void ReadStatements(Statement statement);
  // Recovery after a failed object (a node, a definition, a stray token) of
  // the foreign formats: consumes tokens, counting braces from `depth`, and
  // stops after the ";" met at depth 0 or after the "}" that brings the count
  // back to 0 (and a ";" right after it), whichever comes first. 0; when the
  // input ends first, -128
  // logged as "UNEXPECTED END OF FILE" with the line prefix; the analyser's
  // code (it logged it) for a token that cannot be had.
  int SkipObject(int depth);
  // Ends the read at this point with `code` (the caller logged why): every
  // later peek answers it, so the loops end and nothing more is logged, and
  // the read fails with it. Returns code.
  int StopRead(int code);
  // Gives the network the identifier id, or fallback when id is refused:
  // 0, or the failure of the fallback; a failure for lack of memory ends the
  // read (NoteOutOfMemory, logged).
  int TakeNetworkId(const char* id, const char* fallback);
  // A step of the read ran out of memory: the read ends here and fails with
  // VYN_OUT_OF_MEMORY (RanOutOfMemory), as StopRead ends it. Returns
  // VYN_OUT_OF_MEMORY. LogFileReadingError notes every failure of that code.
  int NoteOutOfMemory();
  // For a token that could not be had (code `res`): logs the code's own text
  // unless the input already stopped (its error is logged); returns res.
  int LogNoToken(int res);

  VYN_textFile outputFile;
  VYN_network* network;
  std::unique_ptr<VYN_lexicalAnalizer> analyzer;
  VYN_token token;
  char message[kMessageSize];
  unsigned char caseFlag;
  // The token kind of the element whose match failed in the latest list read
  // (those failures are not logged by the list readers); 0 otherwise.
  int failedListElement = 0;
  // The input error that stopped the read (VYN_LEXICAL_ERROR,
  // VYN_UNEXPECTED_END_OF_FILE, VYN_FILE_IO_FAILED, or what StopRead was
  // given); 0 while reading goes on.
  int inputStop = 0;
  // Set by NoteOutOfMemory.
  bool outOfMemory = false;
  // The first failure noted by NoteWriteFailure during WriteFileSafely.
  int writeFailure = VYN_NO_ERROR;
  // By handle: what the read gave the node, kTableGiven (NoteTableGiven)
  // and kParentsGiven (NoteParentsGiven) bits.
  static constexpr char kTableGiven = 0x1;
  static constexpr char kParentsGiven = 0x2;
  std::vector<char> given;
  void NoteGiven(int handle, char what);

 private:
  // Records the failing element kind of a list read; returns code.
  int ElementFailed(int kind, int code);
  // Logs the expectation of a failed Match(kind, text) whose code was res
  // (a token that did not match, or none to be had); -127.
  int LogExpectation(int kind, const char* text, int res);
  // Whether the peeked token meets the expectation of Match.
  bool TokenMatches(int kind, const char* text) const;
  // A sufficient test that TokenMatches fails: a token of another kind where
  // the kind must be equal (all but punctuators), or a first character that
  // differs from the expected text's (ignoring ASCII case).
  bool ClearlyNoMatch(int kind, const char* text) const {
    if (kind != VYN_TOKEN_PUNCTUATOR && token.kind != kind) return true;
    return text != nullptr && tokenLength > 0 && LowerAscii(text[0]) != LowerAscii(tokenText[0]);
  }
  // Peek when the analyser may have moved: asks it for the next token.
  int PeekNext();

  // The current token's text and its length: the analyser's cached copy,
  // which it keeps at least until the next peek, or "" without a token.
  const char* tokenText = "";
  std::size_t tokenLength = 0;
  // The analyser's change count when the current token was peeked (0: no
  // token held): while it stays, a peek answers the same token again.
  unsigned long long heldChanges = 0;
  // The path of the input a probe left open (KeepProbedInput).
  std::string probedPath;
  bool probedInput = false;
};

template <typename Statement>
void VYN_fileFormat::ReadStatements(Statement statement) {
  while (EndOfBlock() != 1) {
    const int done = statement();
    // Without memory the read ends (logged unless the statement did).
    if (done == VYN_OUT_OF_MEMORY) {
      LogFileReadingError(done, nullptr);
      return;
    }
    if (done != VYN_NO_ERROR) {
      // The statement logged its failure; skip to its ";" (or the block's end).
      if (SkipStatement() != VYN_NO_ERROR) return;
      Match(VYN_TOKEN_PUNCTUATOR, ";");
      continue;
    }
    int res = Match(VYN_TOKEN_PUNCTUATOR, ";");
    if (res == VYN_NO_ERROR) continue;
    if (res != VYN_SYNTAX_ERROR) return;  // the input ended; the block reports it
    // A statement without its ";": reported, and what follows up to the next
    // ";" is skipped.
    MatchError(VYN_TOKEN_PUNCTUATOR, ";");
    if (SkipStatement() != VYN_NO_ERROR) return;
    Match(VYN_TOKEN_PUNCTUATOR, ";");
  }
}

#endif
