/*
 * Checks the base object's flags and the error log: the default text of each code, how LogError
 * stores records with a prefix, and where records go when sent to a stdio file or to a handler
 * object. Each test works on the fixture's shared log ErrorH and flushes it where a check needs an
 * empty log. CountingRedirect stands in for a handler and reports its destruction through a flag
 * the test owns, so a test can tell that the log drops a handler without deleting it.
 */
#include "vyntest.h"

#include "foundation/errorstrings.h"
#include "foundation/vynobject.h"

#include <cstdio>
#include <string>

namespace errorstrings_test {
namespace {

using ErrorLogTest = vyntest::VynTest;

// Reads back everything written to a temporary stdio stream.
std::string ReadAll(FILE* f) {
  // A stream that was written must be flushed or repositioned before it is read; rewind also moves
  // back to the first byte, so the loop reads everything the log printed.
  std::fflush(f);
  std::rewind(f);
  std::string text;
  int c;
  while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
  return text;
}

// Counts its records and tells when it is deleted.
class CountingRedirect : public VYN_errorStringRedirect {
 public:
  // The flag belongs to the test and must outlive this object, since the destructor writes through
  // the pointer.
  explicit CountingRedirect(bool* deleted) : deleted_(deleted) {}
  ~CountingRedirect() override { *deleted_ = true; }
  // Keeps a count plus the last code and message, so a test can see whether a record reached this
  // handler.
  void LogError(int code, const char* message) override {
    ++count;
    lastCode = code;
    lastMessage = message;
  }
  int count = 0;
  int lastCode = 0;
  std::string lastMessage;

 private:
  bool* deleted_;
};

// A fresh object is consistent but not ready; CheckReadiness(0) adds the ready bit, and CleanUp(0)
// also leaves an object both ready and consistent.
TEST(ObjectBase, NewObjectIsConsistentButNotReady) {
  VYN_object a;
  EXPECT_EQ(a.GetFlags(), VYN_OBJECT_CONSISTENT);
  a.CheckReadiness(0);
  EXPECT_EQ(a.GetFlags(), VYN_OBJECT_CONSISTENT | VYN_OBJECT_READY);

  VYN_object b;
  b.CleanUp(0);
  EXPECT_TRUE(b.IsReady());
  EXPECT_TRUE(b.IsConsistent());
}

TEST_F(ErrorLogTest, DefaultTextsOfEveryCode) {
  struct Case {
    int code;
    const char* text;
  };
  // Several codes have no text of their own and give "NO ERROR" or "UNKNOWN ERROR CODE", as do 5
  // and -1000; the table fixes these results as they are.
  const Case cases[] = {
      {VYN_OUT_OF_RANGE, "OUT OF RANGE"},
      {VYN_ILLEGAL_IDENTIFIER, "ILLEGAL IDENTIFIER"},
      {VYN_DUPLICATED_IDENTIFIER, "DUPLICATED IDENTIFIER"},
      {VYN_OUT_OF_MEMORY, "OUT OF MEMORY"},
      {VYN_WRONG_NODE_TYPE, "WRONG NODE TYPE"},
      {VYN_FILE_IO_FAILED, "FILE I/O FAILED"},
      {VYN_NO_MORE_TOKENS, "NO MORE TOKENS"},
      {VYN_LEXICAL_ERROR, "LEXICAL ERROR. CHARACTER UNKNOWN"},
      {VYN_UNEXPECTED_END_OF_FILE, "UNEXPECTED END OF FILE"},
      {VYN_NO_ERROR, "NO ERROR"},
      {VYN_FAILED, "NO ERROR"},
      {VYN_NOT_FOUND, "NO ERROR"},
      {VYN_INVALID_VALUE, "NO ERROR"},
      {VYN_NO_USEFUL_SAMPLES, "NO ERROR"},
      {VYN_NODE_HAS_CHILDREN, "NO ERROR"},
      {VYN_FILE_READ, "NO ERROR"},
      {VYN_FILE_WRITE, "NO ERROR"},
      {VYN_END_OF_FILE, "NO ERROR"},
      {VYN_SYNTAX_ERROR, "NO ERROR"},
      {VYN_OBJECT_NOT_READY, "NO ERROR"},
      {VYN_OBJECT_NOT_CONSISTENT, "NO ERROR"},
      {VYN_CONFLICTING_EVIDENCE, "UNKNOWN ERROR CODE"},
      {VYN_WRONG_ELEMENT_TYPE, "UNKNOWN ERROR CODE"},
      {VYN_WRONG_MESSAGE_TYPE, "UNKNOWN ERROR CODE"},
      {VYN_WRONG_SAMPLE_NODE_TYPE, "UNKNOWN ERROR CODE"},
      {VYN_FIELD_NOT_MATCHED, "UNKNOWN ERROR CODE"},
      {5, "UNKNOWN ERROR CODE"},
      {-1000, "UNKNOWN ERROR CODE"},
  };
  ExpectMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(VYN_errorStringHandler::GetDefaultErrorString(c.code), c.text);
    // Code zero is skipped because LogError stores nothing for it, as the next test shows.
    if (c.code == 0) continue;
    // With no message LogError records the default text.
    ErrorH.Flush();
    EXPECT_EQ(ErrorH.LogError(c.code), c.code);
    EXPECT_EQ(ErrorH.GetLastError(), c.code);
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), c.text);
  }
}

TEST_F(ErrorLogTest, CodeZeroRecordsNothing) {
  // On an empty log a zero code returns 0, and the placeholder message and last code 0 stay.
  EXPECT_EQ(ErrorH.LogError(VYN_NO_ERROR, "text", "prefix"), 0);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "NO ERRORS SO FAR");
  EXPECT_EQ(ErrorH.GetLastError(), 0);

  ExpectMessages();
  ErrorH.LogError(VYN_OUT_OF_RANGE, "first");
  EXPECT_EQ(ErrorH.LogError(VYN_NO_ERROR, "text"), 0);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "first");
  // There is no second record, so the zero-code call after "first" added nothing.
  EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
}

TEST_F(ErrorLogTest, RecordsInOrderWithPrefix) {
  ExpectMessages();
  EXPECT_EQ(ErrorH.LogError(VYN_OUT_OF_RANGE, "x", "(line 12) : "), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ErrorH.LogError(VYN_ILLEGAL_IDENTIFIER, nullptr, "(line 13) : "),
            VYN_ILLEGAL_IDENTIFIER);

  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "(line 12) : x");
  EXPECT_EQ(ErrorH.GetError(1), VYN_ILLEGAL_IDENTIFIER);
  EXPECT_STREQ(ErrorH.GetErrorMessage(1), "(line 13) : ILLEGAL IDENTIFIER");
  EXPECT_EQ(ErrorH.GetLastError(), VYN_ILLEGAL_IDENTIFIER);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "(line 13) : ILLEGAL IDENTIFIER");

  // An index past the end or a negative one gives code 0 and a null message.
  for (int bad : {2, 3, -1}) {
    EXPECT_EQ(ErrorH.GetError(bad), 0);
    EXPECT_EQ(ErrorH.GetErrorMessage(bad), nullptr);
  }

  ErrorH.Flush();
  EXPECT_EQ(ErrorH.GetLastError(), 0);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "NO ERRORS SO FAR");
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
}

TEST_F(ErrorLogTest, LongPrefixAndMessageAreKeptWhole) {
  ExpectMessages();
  // 3000 plus 5000 characters must come back as one 8000-character text, with no cut at any buffer
  // size.
  const std::string prefix(3000, 'p');
  const std::string message(5000, 'm');
  ErrorH.LogError(VYN_SYNTAX_ERROR, message.c_str(), prefix.c_str());
  EXPECT_EQ(std::string(ErrorH.GetLastErrorMessage()), prefix + message);
}

TEST_F(ErrorLogTest, FileRedirectPrintsAndStoresNothing) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // While records go to a file they are printed and not stored, and a zero code prints nothing.
  ErrorH.RedirectToFile(f, nullptr);
  EXPECT_EQ(ErrorH.LogError(VYN_ILLEGAL_IDENTIFIER, "Illegal identifier"),
            VYN_ILLEGAL_IDENTIFIER);
  ErrorH.LogError(VYN_OUT_OF_RANGE, nullptr, "(line 3) : ");
  ErrorH.LogError(VYN_NO_ERROR, "never printed");
  EXPECT_EQ(ErrorH.GetLastError(), 0);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "NO ERRORS SO FAR");

  // A caller-given format takes the code and then the text.
  static const char kFormat[] = "[%d] %s|";
  // With a null format each record was printed as code, colon, text and newline; a caller's format
  // adds no newline of its own.
  ErrorH.RedirectToFile(f, kFormat);
  ErrorH.LogError(VYN_FILE_IO_FAILED);
  // Ending the redirect before fclose keeps the log from writing to a closed stream.
  ErrorH.RedirectToFile(nullptr, nullptr);

  EXPECT_EQ(ReadAll(f), "-30: Illegal identifier\n-2: (line 3) : OUT OF RANGE\n[-103] FILE I/O FAILED|");
  std::fclose(f);

  // Without a redirect the log stores again.
  ExpectMessages();
  ErrorH.LogError(VYN_OUT_OF_RANGE, "stored");
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "stored");
}

// A handler given to Redirect is used but not owned: replacing it drops it without destroying it,
// and it is destroyed only when its own scope ends.
TEST_F(ErrorLogTest, RedirectNotOwnedIsForgottenNotDeleted) {
  bool deleted = false;
  {
    CountingRedirect r(&deleted);
    ErrorH.Redirect(&r);
    ErrorH.LogError(VYN_WRONG_NODE_TYPE, nullptr, "node A: ");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.lastCode, VYN_WRONG_NODE_TYPE);
    EXPECT_EQ(r.lastMessage, "node A: WRONG NODE TYPE");

    ErrorH.RedirectToFile(nullptr, nullptr);
    EXPECT_FALSE(deleted);
    ErrorH.LogError(VYN_OUT_OF_RANGE, "after");
    EXPECT_EQ(r.count, 1);
  }
  EXPECT_TRUE(deleted);
  ExpectMessages();
  // "after" was logged once the redirect had ended, so it is stored as record 0.
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "after");

  // Redirect(nullptr) restores storing in memory as well.
  bool deleted2 = false;
  CountingRedirect r2(&deleted2);
  ErrorH.Redirect(&r2);
  ErrorH.Redirect(nullptr);
  EXPECT_FALSE(deleted2);
  ErrorH.LogError(VYN_OUT_OF_RANGE, "again");
  EXPECT_EQ(r2.count, 0);
  // No flush happened after "after", so "again" lands at index 1 with nothing after it, and r2 saw
  // no record.
  EXPECT_STREQ(ErrorH.GetErrorMessage(1), "again");
  EXPECT_EQ(ErrorH.GetErrorMessage(2), nullptr);
}

}  // namespace
}  // namespace errorstrings_test
