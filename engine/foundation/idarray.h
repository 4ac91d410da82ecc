#ifndef VYN_FOUNDATION_IDARRAY_H
#define VYN_FOUNDATION_IDARRAY_H

#include "foundation/stringarray.h"

#include <string>

// String array that admits only valid identifiers, each at most once: an ASCII
// letter followed by ASCII letters, digits and "_" (with allowBlank, the empty
// string too, any number of times). The identifier checks never log; callers
// decide what to report.
class VYN_idArray : public VYN_stringArray {
 public:
  explicit VYN_idArray(bool blank = false);
  VYN_idArray(int n, int step, bool blank);
  // The string array's copy (not ready when it cannot be made) and the
  // blank rule.
  VYN_idArray(const VYN_idArray& src);

  // Consistent when ready and every item is a valid identifier occurring once
  // (empty items pass, and may repeat, with allowBlank); a null item fails.
  void CheckConsistency(int deep = 0) override;

  bool AllowsBlank() const { return allowBlank; }

  // Whether s is a valid identifier (or "" with allowBlank) not yet an item;
  // the second form ignores the item at index except.
  int ValidId(const char* s) const;
  int ValidId(const char* s, int except) const;
  // Whether s is a non-empty ASCII letter followed by letters, digits, "_".
  static bool IsValidIdentifier(const char* s);

  // -2 unless the identifier test passes; then as for strings.
  int SetString(int index, const char* s) override;
  int Add(const char* s) override;
  int Insert(int index, const char* s) override;
  // Appends an empty string whatever allowBlank says.
  int AddBlank();

  // The string array's copy without identifier tests (allowBlank stays); call
  // CheckConsistency or MakeConsistent afterwards where it matters.
  int operator=(const VYN_stringArray& src);
  int operator=(const VYN_idArray& src);
  // The string array's Swap, and whether blanks are allowed.
  void Swap(VYN_idArray& other) noexcept;

  // In place: a first character that is not a letter becomes "x", every other
  // character outside letters, digits and "_" becomes "_". -2 for null or "".
  static int MakeValidId(char* s);
  // A first character that is not a letter gets "x" put in front of it, then
  // every later character outside letters, digits and "_" becomes "_".
  // -2 for null or "". The char form writes at most bufSize bytes, the
  // terminator included: a result that does not fit is cut at its end (still
  // a valid identifier); -2 and nothing changed when bufSize is below 2.
  static int MakeValidIdExtra(char* s, int bufSize);
  static int MakeValidIdExtra(std::string& s);

  // An identifier, valid and not yet an item, made from name (null or "" is
  // "x"): the repaired name itself when start is negative and it is free,
  // otherwise the repaired name followed by the first free number from
  // max(start, 0). The char form writes at most outSize bytes, the terminator
  // included, cutting the stem so the number always fits; -2 when out is null
  // or nothing valid and free fits.
  int CreateValidId(const char* name, int start, std::string& out) const;
  int CreateValidId(const char* name, int start, char* out, int outSize) const;
  // CreateValidId, then Add, or the string array's Insert at index.
  int CreateAndAddValidId(const char* name, int start);
  int CreateAndInsertValidId(const char* name, int start, int index);
  // What CreateAndAddValidId(names[i], -1) appends for i = 0 .. count - 1 in
  // turn (each name made valid, or numbered from 0 when that is taken), and
  // what CreateAndAddValidId(stem, i) appends for i = 0 .. count - 1; found
  // in time linear in count, where the calls one by one would compare each
  // identifier with every item before it. 0, -2 when names holds fewer than
  // count items, or the failing Add's code (the items appended before it
  // stay).
  int AddValidIds(const VYN_stringArray& names, int count);
  int AddNumberedIds(const char* stem, int count);

  // Re-adds every item in order, repairing the ones the identifier test
  // refuses (invalid characters fixed, duplicates numbered from 2), in time
  // linear in the number of items. -567 when not ready; -2 (and the items
  // restored) when an item cannot be placed, -42 (the same) when memory
  // runs out.
  int MakeConsistent();

 private:
  bool allowBlank;
};

#endif
