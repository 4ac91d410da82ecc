#ifndef VYN_FOUNDATION_VYNOBJECT_H
#define VYN_FOUNDATION_VYNOBJECT_H

// The object is well formed and may be used, above all as a copy source or argument.
constexpr int VYN_OBJECT_READY = 0x1;
// The object's content obeys the semantic rules of its class.
constexpr int VYN_OBJECT_CONSISTENT = 0x2;

// Root of the engine's model classes: a flags word with the ready and consistent
// bits and the three operations that maintain them. A new object is consistent
// but not ready; each derived constructor establishes readiness for its class.
class VYN_object {
 public:
  VYN_object() : flags(VYN_OBJECT_CONSISTENT) {}
  VYN_object(const VYN_object&) = default;
  VYN_object& operator=(const VYN_object&) = default;

  // Returns the object to its empty state and frees what it owns; the base
  // only marks the object ready (an empty object is ready).
  virtual void CleanUp(int unused);
  // Recompute VYN_OBJECT_READY / VYN_OBJECT_CONSISTENT. A non-zero deep asks a
  // composite to re-evaluate its parts first. The base sets the bit.
  virtual void CheckReadiness(int deep);
  virtual void CheckConsistency(int deep);
  // Each level's destructor runs its own class's CleanUp(0).
  virtual ~VYN_object();

  int GetFlags() const { return flags; }
  bool IsReady() const { return (flags & VYN_OBJECT_READY) != 0; }
  bool IsConsistent() const { return (flags & VYN_OBJECT_CONSISTENT) != 0; }

  // VYN_OBJECT_READY and VYN_OBJECT_CONSISTENT; callers test the bits after
  // CheckReadiness or CheckConsistency.
  int flags;

 protected:
  void SetFlag(int bit) { flags |= bit; }
  void ClearFlag(int bit) { flags &= ~bit; }
  void SetFlagTo(int bit, bool on) {
    if (on) {
      flags |= bit;
    } else {
      flags &= ~bit;
    }
  }
};

#endif
