/*
 * Tests the small record classes: the header with its identifier rules and owning node, the
 * ordered user property list, the paired documentation lists, creation texts, screen display
 * settings and the text box list. Each class is checked for deep copies by constructor and by
 * assignment. Unready wraps a class and clears its ready bit, so tests can check that assigning
 * from such a source returns VYN_OBJECT_NOT_READY and leaves the target unchanged. FakeOwner plays
 * the node a header asks before its identifier changes, and a Model list replays the property
 * rules so long random runs can be compared against it.
 */
#include "foundation/generalclases.h"

#include "foundation/errorstrings.h"
#include "vyntest.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace generalclases_test {
namespace {

using vyntest::VynTest;

// A record whose ready bit is cleared, to check that assignments refuse it.
template <class T>
struct Unready : T {
  // The base constructor runs first, so clearing the flag here leaves a default object that
  // reports not ready.
  Unready() { this->ClearFlag(VYN_OBJECT_READY); }
};

// Stands in for a node: refuses one identifier and records every question.
struct FakeOwner : VYN_idOwner {
  // Empty by default, so every new identifier is approved until a test sets one to refuse.
  std::string refused;
  std::vector<std::string> asked;  // "old->new", "(null)" for no old identifier
  // Returns 1 to approve and 0 to veto; the question is recorded first, so vetoed changes appear
  // in asked as well.
  int OnIdChanging(const char* oldId, const char* newId) override {
    asked.push_back(std::string(oldId != nullptr ? oldId : "(null)") + "->" + newId);
    return refused != newId;
  }
};

// Lists the entries in order as "name=value", with "(null)" for a missing value, so a whole list
// can be compared in one check.
std::vector<std::string> Names(const VYN_userProperties& p) {
  std::vector<std::string> out;
  for (int i = 0; i < p.GetNumberOfProperties(); ++i) {
    const char* v = p.GetPropertyValue(i);
    out.push_back(std::string(p.GetPropertyName(i)) + "=" + (v != nullptr ? v : "(null)"));
  }
  return out;
}

// Header

struct IdCase {
  const char* id;
  int code;
};

// Lets the test framework print a case by its identifier and code; a null identifier prints as
// "null".
void PrintTo(const IdCase& c, std::ostream* os) { *os << "id " << (c.id != nullptr ? c.id : "null") << " code " << c.code; }

class HeaderSetIdTest : public VynTest, public ::testing::WithParamInterface<IdCase> {};

// Every case starts from the valid id "Old", so a refused id must leave "Old" in place and add
// exactly one "Illegal identifier" record; IsThisIdValid must agree with SetId in every case.
TEST_P(HeaderSetIdTest, AppliesIdentifierRules) {
  const IdCase& c = GetParam();
  VYN_header h;
  ASSERT_EQ(h.SetId("Old"), VYN_NO_ERROR);
  EXPECT_EQ(h.SetId(c.id), c.code);
  if (c.code == VYN_NO_ERROR) {
    EXPECT_STREQ(h.GetId(), c.id);
  } else {
    ExpectMessages();
    EXPECT_STREQ(h.GetId(), "Old");
    EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);  // exactly one record
    EXPECT_EQ(ErrorH.GetLastError(), VYN_ILLEGAL_IDENTIFIER);
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Illegal identifier");
  }
  EXPECT_EQ(VYN_header::IsThisIdValid(c.id), c.code == VYN_NO_ERROR ? 1 : 0);
}

// An id starting with "@" passes whatever follows, even spaces and dashes, and "@" alone passes;
// any other id must start with a letter and go on with letters, digits or underscores. So a
// leading digit or underscore, a dash, a space, non-ASCII bytes, an empty text and null all fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderSetIdTest,
    ::testing::Values(IdCase{"a", 0}, IdCase{"Node_12", 0}, IdCase{"@", 0}, IdCase{"@x y", 0},
                      IdCase{"@1-2", 0}, IdCase{nullptr, VYN_ILLEGAL_IDENTIFIER},
                      IdCase{"", VYN_ILLEGAL_IDENTIFIER}, IdCase{"2a", VYN_ILLEGAL_IDENTIFIER},
                      IdCase{"_a", VYN_ILLEGAL_IDENTIFIER}, IdCase{"a-b", VYN_ILLEGAL_IDENTIFIER},
                      IdCase{"a b", VYN_ILLEGAL_IDENTIFIER},
                      IdCase{"caf\xc3\xa9", VYN_ILLEGAL_IDENTIFIER},
                      IdCase{"\xc3\xa9t\xc3\xa9", VYN_ILLEGAL_IDENTIFIER}),
                         vyntest::PrintedName());

class HeaderTest : public VynTest {};

// Texts of 100,000 and 200,000 characters check that no fixed-size buffer cuts them.
TEST_F(HeaderTest, SetIdWithOwnIdentifierAndLongTexts) {
  VYN_header h;
  std::string longId = "L" + std::string(100000, 'x');
  std::string longText(200000, 'c');
  ASSERT_EQ(h.SetId(longId.c_str()), VYN_NO_ERROR);
  ASSERT_EQ(h.SetComment(longText.c_str()), VYN_NO_ERROR);
  ASSERT_EQ(h.SetName(longText.c_str()), VYN_NO_ERROR);
  // The identifier is copied before the old one is freed.
  EXPECT_EQ(h.SetId(h.GetId()), VYN_NO_ERROR);
  EXPECT_EQ(h.GetId(), longId);
  EXPECT_EQ(h.SetName(h.GetName()), VYN_NO_ERROR);
  EXPECT_EQ(h.GetName(), longText);
  // A null comment clears the comment to null instead of storing an empty text.
  EXPECT_EQ(h.SetComment(nullptr), VYN_NO_ERROR);
  EXPECT_EQ(h.GetComment(), nullptr);
}

// A node bound by AssociateWithNode is asked about every change that passes the rules, including
// ids starting with "@" and a change to the same id. Its veto returns VYN_ILLEGAL_IDENTIFIER but,
// unlike a broken rule, logs no message.
TEST_F(HeaderTest, OwnerApprovesOrVetoesSilently) {
  FakeOwner owner;
  owner.refused = "A";
  VYN_header h;
  h.AssociateWithNode(&owner);
  EXPECT_EQ(h.SetId("B"), VYN_NO_ERROR);
  EXPECT_EQ(h.SetId("A"), VYN_ILLEGAL_IDENTIFIER);  // no message for a veto
  EXPECT_STREQ(h.GetId(), "B");
  EXPECT_EQ(h.SetId("@tmp"), VYN_NO_ERROR);  // the owner decides about "@" too
  EXPECT_EQ(h.SetId(h.GetId()), VYN_NO_ERROR);
  // The first question has no old id because none was set; the vetoed "A" is recorded even though
  // "B" stays.
  EXPECT_EQ(owner.asked,
            (std::vector<std::string>{"(null)->B", "B->A", "B->@tmp", "@tmp->@tmp"}));

  // The rules are applied before the owner is asked.
  ExpectMessages();
  EXPECT_EQ(h.SetId("2a"), VYN_ILLEGAL_IDENTIFIER);
  // Still 4 questions: "2a" failed the rules, so the owner was never asked.
  EXPECT_EQ(owner.asked.size(), 4u);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Illegal identifier");
}

TEST_F(HeaderTest, CopyAndAssign) {
  FakeOwner owner;
  VYN_header src;
  ASSERT_EQ(src.SetId("Src"), VYN_NO_ERROR);
  src.SetName("Source name");
  src.SetComment("a comment");
  src.AssociateWithNode(&owner);

  VYN_header copy(src);
  EXPECT_STREQ(copy.GetId(), "Src");
  EXPECT_STREQ(copy.GetName(), "Source name");
  EXPECT_STREQ(copy.GetComment(), "a comment");
  // The copy takes the id, name and comment but not the node, so it has no owner to ask.
  EXPECT_EQ(copy.GetNode(), nullptr);
  EXPECT_TRUE(copy.IsReady());

  // Assignment keeps the target's node and asks it about the identifier.
  VYN_header dst;
  FakeOwner dstOwner;
  dstOwner.refused = "Src";
  dst.SetId("Dst");
  dst.AssociateWithNode(&dstOwner);
  // dstOwner refuses "Src", so the id stays "Dst" while the name is copied, and the assignment
  // still returns VYN_NO_ERROR.
  EXPECT_EQ(dst = src, VYN_NO_ERROR);
  EXPECT_STREQ(dst.GetId(), "Dst");  // vetoed identifier stays
  EXPECT_STREQ(dst.GetName(), "Source name");
  EXPECT_EQ(dst.GetNode(), &dstOwner);

  // A source without identifier leaves the target's and logs nothing.
  VYN_header empty;
  // The empty source's null name replaces the target's, but its missing id leaves "Dst".
  EXPECT_EQ(dst = empty, VYN_NO_ERROR);
  EXPECT_STREQ(dst.GetId(), "Dst");
  EXPECT_EQ(dst.GetName(), nullptr);
  VYN_header emptyCopy(empty);
  EXPECT_EQ(emptyCopy.GetId(), nullptr);

  Unready<VYN_header> unready;
  // Refused, so the comment stays as the previous assignment left it.
  EXPECT_EQ(dst = unready, VYN_OBJECT_NOT_READY);
  EXPECT_STREQ(dst.GetComment(), nullptr);
  VYN_header fromUnready(unready);
  // Copying an unready header gives an unready header, unlike screen info below.
  EXPECT_FALSE(fromUnready.IsReady());
}

TEST_F(HeaderTest, ConsistencyAndRepair) {
  VYN_header h;
  // A header without an id is inconsistent; a valid id, even one starting with "@", makes it
  // consistent.
  h.CheckConsistency(0);
  EXPECT_FALSE(h.IsConsistent());
  h.SetId("@soft");
  h.CheckConsistency(0);
  EXPECT_TRUE(h.IsConsistent());

  struct {
    const char* in;
    int code;
    const char* out;
  } cases[] = {{"1 a", VYN_NO_ERROR, "x_a"}, {"ok_1", VYN_NO_ERROR, "ok_1"},
               {"a\xc3\xa9-", VYN_NO_ERROR, "a___"}, {"", VYN_OUT_OF_RANGE, ""}};
  // MakeValidId repairs in place and keeps the length: in "1 a" the leading digit becomes 'x' and
  // the space becomes '_', giving "x_a", and in the third case each non-ASCII byte and the dash
  // become '_'. An empty text or null cannot be repaired and gives VYN_OUT_OF_RANGE.
  for (const auto& c : cases) {
    std::string buf = c.in;
    EXPECT_EQ(VYN_header::MakeValidId(&buf[0]), c.code) << c.in;
    EXPECT_EQ(buf, c.out);
  }
  EXPECT_EQ(VYN_header::MakeValidId(nullptr), VYN_OUT_OF_RANGE);

  // CleanUp drops the id but keeps the ready bit.
  h.CleanUp(0);
  EXPECT_EQ(h.GetId(), nullptr);
  EXPECT_TRUE(h.IsReady());
}

// User properties

class UserPropertiesTest : public VynTest {};

// Adding a name already present replaces its value and moves it to the end: p=1 and q=2, then p=3,
// give q=2, p=3.
TEST_F(UserPropertiesTest, ReAddMovesToEndAndInsertLandsWhereMeant) {
  VYN_userProperties p;
  EXPECT_EQ(p.AddProperty("p", "1"), VYN_NO_ERROR);
  EXPECT_EQ(p.AddProperty("q", "2"), VYN_NO_ERROR);
  EXPECT_EQ(p.AddProperty("p", "3"), VYN_NO_ERROR);
  EXPECT_EQ(Names(p), (std::vector<std::string>{"q=2", "p=3"}));

  // Each step starts from the list shown in the previous one.
  struct {
    // The index counts positions before the existing entry of that name is taken out. With p=8,
    // q=2, putting p at 2 shifts the index to 1 because p lay before it, so p lands last. For a
    // present name the shifted index must be inside the shorter list: q at 4 in a list of 3 fails,
    // while q at 3 shifts to 2 and lands at the very end.
    int index;
    const char* name;
    const char* value;
    int code;
    std::vector<std::string> after;
  } steps[] = {
      {0, "p", "9", 0, {"p=9", "q=2"}},              // existing, after the target
      {0, "p", "8", 0, {"p=8", "q=2"}},              // existing at the index: value only
      {2, "p", "7", 0, {"q=2", "p=7"}},              // existing, before the target
      {1, "r", nullptr, 0, {"q=2", "r=(null)", "p=7"}},
      {4, "s", "x", VYN_OUT_OF_RANGE, {"q=2", "r=(null)", "p=7"}},
      {-1, "s", "x", VYN_OUT_OF_RANGE, {"q=2", "r=(null)", "p=7"}},
      {4, "q", "x", VYN_OUT_OF_RANGE, {"q=2", "r=(null)", "p=7"}},
      {0, "bad name", "x", VYN_OUT_OF_RANGE, {"q=2", "r=(null)", "p=7"}},
      {0, "", "x", VYN_OUT_OF_RANGE, {"q=2", "r=(null)", "p=7"}},
      {3, "q", "5", 0, {"r=(null)", "p=7", "q=5"}},  // to the very end
  };
  // Each failed step must leave the list exactly as it was.
  for (const auto& s : steps) {
    EXPECT_EQ(p.InsertProperty(s.index, s.name, s.value), s.code) << s.name << " at " << s.index;
    EXPECT_EQ(Names(p), s.after) << s.name << " at " << s.index;
  }
  EXPECT_EQ(p.AddProperty("bad name", "x"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(p.GetNumberOfProperties(), 3);
  // After the last step "p" is at index 1; a missing name or a null one gives VYN_OUT_OF_RANGE.
  EXPECT_EQ(p.FindProperty("p"), 1);
  EXPECT_EQ(p.FindProperty("zz"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(p.FindProperty(nullptr), VYN_OUT_OF_RANGE);
}

TEST_F(UserPropertiesTest, ChangeDeleteAndBadIndexes) {
  VYN_userProperties p;
  p.AddProperty("a", "1");
  p.AddProperty("b", "2");
  // A rename fails on a name held by another entry but succeeds on the entry's own name.
  EXPECT_EQ(p.ChangePropertyName(0, "b"), VYN_OUT_OF_RANGE);  // another property's name
  EXPECT_EQ(p.ChangePropertyName(0, "a"), VYN_NO_ERROR);
  EXPECT_EQ(p.ChangePropertyName(0, "1x"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(p.ChangePropertyName(0, "c"), VYN_NO_ERROR);
  EXPECT_EQ(p.ChangePropertyValue(1, "two"), VYN_NO_ERROR);
  // -1, the count 2 and indexes far past it fail the same way for every call, and reading a name
  // at a bad index gives null.
  for (int bad : {-1, 2, 50}) {
    EXPECT_EQ(p.ChangePropertyName(bad, "z"), VYN_OUT_OF_RANGE);
    EXPECT_EQ(p.ChangePropertyValue(bad, "z"), VYN_OUT_OF_RANGE);
    EXPECT_EQ(p.DeleteProperty(bad), VYN_OUT_OF_RANGE);
    EXPECT_EQ(p.GetPropertyName(bad), nullptr);
  }
  EXPECT_EQ(Names(p), (std::vector<std::string>{"c=1", "b=two"}));
  EXPECT_EQ(p.DeleteProperty(0), VYN_NO_ERROR);
  EXPECT_EQ(Names(p), (std::vector<std::string>{"b=two"}));
  EXPECT_EQ(p.DeleteAllProperties(), VYN_NO_ERROR);
  EXPECT_EQ(p.GetNumberOfProperties(), 0);
  // After DeleteAllProperties a name used before can be added again.
  EXPECT_EQ(p.AddProperty("b", "again"), VYN_NO_ERROR);
  EXPECT_EQ(Names(p), (std::vector<std::string>{"b=again"}));
}

// Long lists keep an index of their names: a random run of every change,
// on lists that grow past and shrink below the length where the index is
// used, and on copies, must give what the rules give on a plain list.
TEST_F(UserPropertiesTest, LongListsFollowTheSameRules) {
  // A plain vector that follows the property rules directly, so any difference in
  // VYN_userProperties, which keeps a name index once a list is long, shows up.
  struct Model {
    std::vector<std::pair<std::string, std::string>> items;
    int Find(const std::string& name) const {
      for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].first == name) return static_cast<int>(i);
      }
      return -1;
    }
    int Insert(int i, const std::string& name, const std::string& value) {
      // Find gives -1 where FindProperty gives VYN_OUT_OF_RANGE; the check at the end of each step
      // maps one to the other.
      int old = Find(name);
      if (old >= 0 && old == i) {
        items[i].second = value;
        return 0;
      }
      const int count = static_cast<int>(items.size());
      // An existing name before the target shifts the index down by one, and the shifted index
      // must name a slot of the list; a new name may go anywhere from 0 up to the count, which
      // means at the end.
      if (old >= 0) {
        if (old < i) --i;
        if (i < 0 || i > count - 1) return VYN_OUT_OF_RANGE;
        items.erase(items.begin() + old);
      } else if (i < 0 || i > count) {
        return VYN_OUT_OF_RANGE;
      }
      items.insert(items.begin() + i, {name, value});
      return 0;
    }
    std::vector<std::string> Listed() const {
      std::vector<std::string> out;
      for (const auto& item : items) out.push_back(item.first + "=" + item.second);
      return out;
    }
  };
  VYN_userProperties p;
  Model model;
  std::uint32_t seed = 12345;
  // A fixed linear congruential generator makes every run the same, so a failing step number can
  // be replayed; the low 8 bits are dropped before the modulo.
  auto draw = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  for (int step = 0; step < 4000; ++step) {
    const int count = p.GetNumberOfProperties();
    // Grow to about 60 names in the first half, then shrink to a few.
    const int pool = step < 2000 ? 60 : 8;
    const std::string name = "n" + std::to_string(draw(pool));
    const std::string value = std::to_string(step);
    // The first half draws only ops 0 to 3, so the list only grows; after that ops 4 and 5 delete,
    // and with a pool of 8 names the list shrinks to a few.
    const int op = draw(step < 2000 ? 4 : 6);
    if (op <= 1) {
      EXPECT_EQ(p.AddProperty(name.c_str(), value.c_str()),
                model.Insert(static_cast<int>(model.items.size()), name, value));
    } else if (op == 2) {
      // The index runs from -1 to the count, so both out-of-range ends get tried.
      const int at = draw(count + 2) - 1;
      EXPECT_EQ(p.InsertProperty(at, name.c_str(), value.c_str()), model.Insert(at, name, value));
    } else if (op == 3) {
      // An index equal to the count is out of range; the model is renamed only where the real call
      // must succeed.
      const int at = draw(count + 1);
      const int taken = model.Find(name);
      const bool ok = at < count && (taken < 0 || taken == at);
      EXPECT_EQ(p.ChangePropertyName(at, name.c_str()), ok ? VYN_NO_ERROR : VYN_OUT_OF_RANGE);
      if (ok) model.items[at].first = name;
    } else if (count > 0) {
      const int at = draw(count);
      EXPECT_EQ(p.DeleteProperty(at), VYN_NO_ERROR);
      model.items.erase(model.items.begin() + at);
    }
    // At steps 250, 750 and so on, assigning from a fresh copy rebuilds the list, so the name
    // index built by copies and assignments is checked too.
    if (step % 500 == 250) {
      VYN_userProperties copy(p);
      ASSERT_EQ(p = copy, VYN_NO_ERROR);
    }
    ASSERT_EQ(Names(p), model.Listed()) << "step " << step;
    // Looking up the drawn name must give the model's index.
    EXPECT_EQ(p.FindProperty(name.c_str()), model.Find(name) >= 0 ? model.Find(name) : VYN_OUT_OF_RANGE);
  }
  // After the run the lists and their index must still pass the deep consistency check.
  p.CheckConsistency(1);
  EXPECT_TRUE(p.IsConsistent());
}

TEST_F(UserPropertiesTest, CopyAssignAndConsistency) {
  VYN_userProperties src;
  std::string longValue(100000, 'v');
  src.AddProperty("x", longValue.c_str());
  src.AddProperty("y", "2");

  VYN_userProperties copy(src);
  VYN_userProperties assigned;
  assigned.AddProperty("old", "gone");
  EXPECT_EQ(assigned = src, VYN_NO_ERROR);
  for (const VYN_userProperties* p : {&copy, &assigned}) {
    EXPECT_EQ(Names(*p), Names(src));
    // Different pointers holding the same value show that the text was copied, not shared.
    EXPECT_NE(p->GetPropertyValue(0), src.GetPropertyValue(0));  // deep copy
  }
  Unready<VYN_userProperties> unready;
  // A refused assignment leaves the earlier contents.
  EXPECT_EQ(assigned = unready, VYN_OBJECT_NOT_READY);
  EXPECT_EQ(Names(assigned), Names(src));

  assigned.CheckConsistency(1);
  EXPECT_TRUE(assigned.IsConsistent());
  // values is public; adding a value with no name breaks the one-to-one pairing of names and
  // values, which CheckConsistency(1) detects.
  assigned.values.Add("orphan");
  assigned.CheckConsistency(1);
  EXPECT_FALSE(assigned.IsConsistent());
}

// Documentation

class DocumentationTest : public VynTest {};

// Titles and paths are kept side by side by index; a path may be null, and FindDocument looks up a
// title.
TEST_F(DocumentationTest, ParallelListsAndCopies) {
  VYN_documentation d;
  EXPECT_EQ(d.AddDocument("Manual", "/doc/manual.pdf"), VYN_NO_ERROR);
  EXPECT_EQ(d.AddDocument("Site", nullptr), VYN_NO_ERROR);
  EXPECT_EQ(d.InsertDocument(0, "First", "a.txt"), VYN_NO_ERROR);
  // With two documents, 9 is past the end.
  EXPECT_EQ(d.InsertDocument(9, "Far", "b.txt"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(d.GetNumberOfDocuments(), 3);
  // "Site" moved from 1 to 2 because "First" was inserted at 0.
  EXPECT_EQ(d.FindDocument("Site"), 2);
  EXPECT_EQ(d.FindDocument("None"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(d.ChangeDocumentPath(2, "http://example.org"), VYN_NO_ERROR);
  EXPECT_EQ(d.ChangeDocumentTitle(0, "Intro"), VYN_NO_ERROR);
  EXPECT_EQ(d.ChangeDocumentPath(3, "x"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(d.ChangeDocumentTitle(-1, "x"), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(d.GetDocumentTitle(0), "Intro");
  EXPECT_STREQ(d.GetDocumentPath(2), "http://example.org");
  EXPECT_EQ(d.GetDocumentTitle(3), nullptr);

  VYN_documentation copy(d);
  VYN_documentation assigned;
  EXPECT_EQ(assigned = d, VYN_NO_ERROR);
  EXPECT_EQ(d.DeleteDocument(1), VYN_NO_ERROR);
  EXPECT_EQ(d.DeleteDocument(5), VYN_OUT_OF_RANGE);
  EXPECT_EQ(d.GetNumberOfDocuments(), 2);
  // Deleting from d after the copies leaves both copies with all three entries.
  for (const VYN_documentation* c : {&copy, &assigned}) {
    ASSERT_EQ(c->GetNumberOfDocuments(), 3);
    EXPECT_STREQ(c->GetDocumentTitle(1), "Manual");
    EXPECT_STREQ(c->GetDocumentPath(1), "/doc/manual.pdf");
  }
  Unready<VYN_documentation> unready;
  EXPECT_EQ(assigned = unready, VYN_OBJECT_NOT_READY);
  EXPECT_EQ(assigned.GetNumberOfDocuments(), 3);
  EXPECT_EQ(d.DeleteAllDocuments(), VYN_NO_ERROR);
  EXPECT_EQ(d.GetNumberOfDocuments(), 0);
}

TEST_F(DocumentationTest, TwoTitlesOnePathIsInconsistent) {
  VYN_documentation d;
  d.AddDocument("A", "a");
  d.CheckConsistency(1);
  EXPECT_TRUE(d.IsConsistent());
  // titles is public; a title added without a path leaves the two lists of unequal length.
  d.titles.Add("B");
  d.CheckConsistency(1);
  EXPECT_FALSE(d.IsConsistent());
}

// Creation

class CreationTest : public VynTest {};

// A 50,000-character text checks that nothing cuts long values, and setting a text from its own
// pointer must keep it whole.
TEST_F(CreationTest, SetCopyAssign) {
  VYN_creation c;
  EXPECT_EQ(c.GetCreator(), nullptr);
  std::string longText(50000, 'm');
  EXPECT_EQ(c.SetCreator("Ann"), VYN_NO_ERROR);
  EXPECT_EQ(c.SetCreated("2001-01-01"), VYN_NO_ERROR);
  EXPECT_EQ(c.SetModified(longText.c_str()), VYN_NO_ERROR);
  EXPECT_EQ(c.SetModified(c.GetModified()), VYN_NO_ERROR);
  EXPECT_EQ(c.GetModified(), longText);

  VYN_creation copy(c);
  VYN_creation assigned;
  assigned.SetCreator("Bob");
  EXPECT_EQ(assigned = c, VYN_NO_ERROR);
  for (const VYN_creation* x : {&copy, &assigned}) {
    EXPECT_STREQ(x->GetCreator(), "Ann");
    EXPECT_STREQ(x->GetCreated(), "2001-01-01");
    EXPECT_EQ(x->GetModified(), longText);
  }
  EXPECT_EQ(c.SetCreator(nullptr), VYN_NO_ERROR);
  EXPECT_EQ(c.GetCreator(), nullptr);
  Unready<VYN_creation> unready;
  // Refused, so "Ann" from the earlier assignment stays.
  EXPECT_EQ(assigned = unready, VYN_OBJECT_NOT_READY);
  EXPECT_STREQ(assigned.GetCreator(), "Ann");
  // CleanUp clears the texts to null.
  assigned.CleanUp(0);
  EXPECT_EQ(assigned.GetCreated(), nullptr);
}

// Screen info

class ScreenInfoTest : public VynTest {};

TEST_F(ScreenInfoTest, UnsetValueAndDefaults) {
  // The unset mark is fixed as INT_MIN + 1, both as a value and as bits.
  EXPECT_EQ(VYN_SCREEN_UNSET, -2147483647);
  EXPECT_EQ(VYN_SCREEN_UNSET, INT_MIN + 1);
  EXPECT_EQ(static_cast<uint32_t>(VYN_SCREEN_UNSET), 0x80000001u);

  VYN_screenInfo s;
  EXPECT_TRUE(s.IsReady());
  // A new object shows incoming and outgoing arcs and is not selected; every style field is unset
  // and the rectangle is all zeros.
  EXPECT_EQ(s.flags, VYN_SCREEN_SHOW_IN_ARCS | VYN_SCREEN_SHOW_OUT_ARCS);
  EXPECT_EQ(s.flags & VYN_SCREEN_SELECTED, 0);
  for (int v : {s.color, s.selColor, s.font, s.fontColor, s.borderThickness, s.borderColor}) {
    EXPECT_EQ(v, VYN_SCREEN_UNSET);
  }
  EXPECT_EQ(s.position.width, 0);
  EXPECT_EQ(s.position.center_X, 0);
}

TEST_F(ScreenInfoTest, FillDefaultValuesTakesOnlyUnsetFields) {
  VYN_screenInfo tmpl;
  tmpl.position.center_X = 500;
  tmpl.position.center_Y = 600;
  tmpl.position.width = 76;
  tmpl.position.height = 36;
  tmpl.color = 16250597;
  tmpl.selColor = 12303291;
  tmpl.font = 1;
  tmpl.fontColor = 0;
  tmpl.borderThickness = 1;
  tmpl.borderColor = 12255232;
  tmpl.flags = VYN_SCREEN_SELECTED;

  VYN_screenInfo s;
  s.position.center_X = 10;
  s.position.center_Y = 20;
  s.position.height = 50;
  s.color = 255;
  s.flags = VYN_SCREEN_SHOW_IN_ARCS;
  // FillDefaultValues copies a template field only where the target's field is VYN_SCREEN_UNSET,
  // and a width or height only where it is 0; fields already set, the centre and the flags stay as
  // they are.
  EXPECT_EQ(s.FillDefaultValues(tmpl), VYN_NO_ERROR);
  EXPECT_EQ(s.color, 255);
  EXPECT_EQ(s.selColor, 12303291);
  EXPECT_EQ(s.font, 1);
  EXPECT_EQ(s.fontColor, 0);
  EXPECT_EQ(s.borderThickness, 1);
  EXPECT_EQ(s.borderColor, 12255232);
  // The target's width was 0, so it takes the template's 76, while its height of 50 is kept.
  EXPECT_EQ(s.position.width, 76);   // was 0
  EXPECT_EQ(s.position.height, 50);  // was set
  EXPECT_EQ(s.position.center_X, 10);
  EXPECT_EQ(s.position.center_Y, 20);
  EXPECT_EQ(s.flags, VYN_SCREEN_SHOW_IN_ARCS);

  Unready<VYN_screenInfo> unready;
  VYN_screenInfo fresh;
  // An unready template is refused before any field is filled.
  EXPECT_EQ(fresh.FillDefaultValues(unready), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(fresh.color, VYN_SCREEN_UNSET);
}

TEST_F(ScreenInfoTest, CopyAndAssignCarryEveryField) {
  VYN_screenInfo src;
  src.position.center_X = 7;
  src.position.width = 30;
  src.color = 1;
  src.selColor = 2;
  src.font = 3;
  src.fontColor = 4;
  src.borderThickness = 5;
  src.borderColor = 6;
  src.flags = VYN_SCREEN_DEFAULT_FLAGS | VYN_SCREEN_SELECTED;

  VYN_screenInfo copy(src);
  VYN_screenInfo assigned;
  EXPECT_EQ(assigned = src, VYN_NO_ERROR);
  for (const VYN_screenInfo* x : {&copy, &assigned}) {
    EXPECT_EQ(x->position.center_X, 7);
    EXPECT_EQ(x->position.width, 30);
    // All seven integer fields, flags included, must arrive in both copies.
    EXPECT_EQ((std::vector<int>{x->color, x->selColor, x->font, x->fontColor,
                                x->borderThickness, x->borderColor, x->flags}),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(x->IsReady());
  }
  Unready<VYN_screenInfo> unready;
  EXPECT_EQ(assigned = unready, VYN_OBJECT_NOT_READY);
  EXPECT_EQ(assigned.color, 1);
  VYN_screenInfo fromUnready(unready);
  // Copying an unready source gives a default, ready object instead of an unready copy.
  EXPECT_EQ(fromUnready.flags, VYN_SCREEN_DEFAULT_FLAGS);
  EXPECT_TRUE(fromUnready.IsReady());
}

// Text box list

class TextBoxListTest : public VynTest {};

// Texts and rectangles are parallel arrays filled through their public lists; copies must be deep,
// so later changes to the source leave them untouched.
TEST_F(TextBoxListTest, ParallelArraysCopyDeeply) {
  VYN_textBoxList list;
  VYN_rectangle r;
  r.center_X = 100;
  r.center_Y = 50;
  r.width = 80;
  r.height = 20;
  ASSERT_EQ(list.rectangles.Add(r), VYN_NO_ERROR);
  ASSERT_EQ(list.texts.Add("First comment"), VYN_NO_ERROR);
  r.center_X = 300;
  ASSERT_EQ(list.rectangles.Add(r), VYN_NO_ERROR);
  std::string longText(100000, 't');
  ASSERT_EQ(list.texts.Add(longText.c_str()), VYN_NO_ERROR);

  VYN_textBoxList copy(list);
  VYN_textBoxList assigned;
  EXPECT_EQ(assigned = list, VYN_NO_ERROR);
  list.texts.SetString(0, "changed");
  // Subscript returns a reference here, so this changes the stored rectangle itself.
  list.rectangles.Subscript(0).width = 1;
  for (const VYN_textBoxList* x : {&copy, &assigned}) {
    ASSERT_EQ(x->texts.NumItems(), 2);
    ASSERT_EQ(x->rectangles.NumItems(), 2);
    EXPECT_STREQ(x->texts.Subscript(0), "First comment");
    EXPECT_EQ(x->texts.Subscript(1), longText);
    EXPECT_EQ(x->rectangles.Subscript(0).width, 80);
    EXPECT_EQ(x->rectangles.Subscript(1).center_X, 300);
  }
  Unready<VYN_textBoxList> unready;
  EXPECT_EQ(assigned = unready, VYN_OBJECT_NOT_READY);
  EXPECT_EQ(assigned.texts.NumItems(), 2);
  // CleanUp empties both arrays.
  assigned.CleanUp(0);
  EXPECT_EQ(assigned.texts.NumItems(), 0);
  EXPECT_EQ(assigned.rectangles.NumItems(), 0);
}

}  // namespace
}  // namespace generalclases_test
