#ifndef VYN_FOUNDATION_RECTANGLEARRAY_H
#define VYN_FOUNDATION_RECTANGLEARRAY_H

#include "foundation/vynarray.h"

// A screen rectangle given by its centre and size; it spans from the centre
// minus half the size (integer division towards 0) to that corner plus the size.
class VYN_rectangle : public VYN_object {
 public:
  VYN_rectangle();
  // The four fields of a ready source, else zeros; always ready.
  VYN_rectangle(const VYN_rectangle& src);

  // -567 when src is not ready; copies the four fields.
  int operator=(const VYN_rectangle& src);
  // Edges count as inside.
  bool IsInside(int x, int y) const;
  // A zero width or height takes tmpl's; -567 when tmpl is not ready.
  int FillDefaultValues(const VYN_rectangle& tmpl);

  int center_X;
  int center_Y;
  int width;
  int height;
};

// Array of rectangles (the text boxes of a network). The rules of the string
// array hold, with zero rectangles in empty slots.
class VYN_rectangleArray : public VYN_array {
 public:
  VYN_rectangleArray();
  VYN_rectangleArray(int n, int step);
  // Empty, then a copy of a ready source; a copy that cannot be made for
  // lack of memory stays empty and is not ready.
  VYN_rectangleArray(const VYN_rectangleArray& src);
  ~VYN_rectangleArray() override;

  void CleanUp(int unused = 0) override;
  void CheckReadiness(int deep = 0) override;

  // Rectangle i of [0, GetSize()); any other i gives a spare zero rectangle
  // that belongs to no slot (writing to it changes no item).
  VYN_rectangle& Subscript(int index);
  const VYN_rectangle& Subscript(int index) const;

  // The new slot takes r's fields when r is ready (else zeros); -567 when the
  // array is not ready; Insert answers -2 unless 0 <= index <= NumItems().
  int Add(const VYN_rectangle& r);
  int Insert(int index, const VYN_rectangle& r);
  // -567 when not ready, -2 unless 0 <= index < NumItems().
  int Delete(int index);

  int SetSize(int n);
  int RoomGuaranteed(int n);
  void Flush();
  int Grow();
  int operator=(const VYN_rectangleArray& src);
  // Exchanges the whole contents (rectangles, counts, growth step, flags)
  // with other's; nothing is copied or allocated.
  void Swap(VYN_rectangleArray& other) noexcept;
  int FillFrom(const VYN_rectangleArray& src);

 private:
  // The storage rules of the shared list logic (VYN_itemList).
  struct Store;

  static void Zero(VYN_rectangle& r);
  static void CopyFields(VYN_rectangle& to, const VYN_rectangle& from);
  bool MakeTable(int n);

  VYN_rectangle* items;  // size rectangles
  mutable VYN_rectangle spare;
};

#endif
