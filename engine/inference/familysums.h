#ifndef VYN_INFERENCE_FAMILYSUMS_H
#define VYN_INFERENCE_FAMILYSUMS_H

#include "inference/scaledproduct.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The sums over one node's table that polytree and loopy propagation make,
// in one implementation for both: the node's pi vector and its lambda
// messages to its parents, from its parents' messages to it and its
// lambda. The table has one row per configuration of the parents (in
// order, the last fastest) of n entries, the entry of row r and outcome x
// at r * n + x.
//
//   pi(x)          = sum over rows r of  prod_j m_j(r_j) * T(r, x)
//   lambda_k(u)    = sum over rows r with r_k = u of
//                    prod_{j != k} m_j(r_j) * sum_x T(r, x) * lambda(x)
//
// The product of the other parents' messages is made as such, never as
// the product of all divided by parent k's own, so a 0 in a message weighs
// what it weighs and nothing more. The sums are made in plain doubles where
// every message is plain and the binary orders of the factors keep every
// partial product and sum a normal double (VYN_plainSumOrders), else in
// scaled arithmetic (VYN_scaledNumber); either way a result is handed out
// in the form of a stored message (VYN_SettleScaled), so a ratio beyond
// the range of a double between two of its entries is kept.
//
// The products of the messages are made parent by parent (those of the
// parents before each parent, per configuration of those), and the rows
// weighted by lambda are summed over the parents from the last one back,
// each weighed by its message, so pi and all the lambda messages cost in
// proportion to the table, not to the table times the number of parents.
class VYN_familySums {
 public:
  // Starts a family: the table (not copied: it must stay in place until
  // the next Start), its n outcomes, and the binary orders of its positive
  // entries (VYN_PlainOrders).
  void Start(const double* table, int n, int tableLow, int tableHigh);
  // The next parent in order: its outcome count and its message to the
  // node (read in place until the next Start).
  void AddParent(int outcomes, VYN_scaledView message) { parents.push_back({outcomes, message, 0, 0}); }
  // The node's lambda (read in place until the next Start), for LambdaTo
  // (all 1 when not set); set before the first Pi or LambdaTo.
  void SetLambda(VYN_scaledView l) {
    lambda = l;
    hasLambda = true;
  }

  // pi into out and outExponent (n entries), plain or wide (the exponents
  // are written for a wide one only); answers whether it is wide.
  bool Pi(double* out, std::int64_t* outExponent);
  // The lambda message to parent k (its outcome count of entries) in the
  // same form. Parent k's own message is not read.
  bool LambdaTo(int k, double* out, std::int64_t* outExponent);

  // The products and sums in one arithmetic (double or VYN_scaledNumber),
  // grown as needed and kept from family to family: the products of the
  // messages of the parents before each parent (`before`, from its
  // beforeAt), per row sum_x T(r, x) lambda(x) (`weighted`), those summed
  // over the parents from parent j on (`contracted`, placed as `before`
  // for parent j), lambda itself in that arithmetic, and the sums being
  // made.
  template <class Number>
  struct Tables {
    std::vector<Number> before;
    std::vector<Number> weighted;
    std::vector<Number> contracted;
    std::vector<Number> lambda;
    std::vector<Number> sums;
  };

 private:
  // A parent, its message, the configurations of the parents before it,
  // and where the products over those start in `before`.
  struct Parent {
    int states;
    VYN_scaledView message;
    std::size_t outer;
    std::size_t beforeAt;
  };
  // Decides the arithmetic and places the products, once per family;
  // Products makes them, Contract the sums over the rows that the lambda
  // messages take.
  void Settle();
  template <class Number>
  void Products(Tables<Number>& t);
  template <class Number>
  void Contract(Tables<Number>& t);
  template <class Number>
  bool WritePi(Tables<Number>& t, double* out, std::int64_t* outExponent);
  template <class Number>
  bool WriteLambda(Tables<Number>& t, int k, double* out, std::int64_t* outExponent);

  const double* table = nullptr;
  int states = 0;
  int tableLow = 0;
  int tableHigh = 0;
  std::vector<Parent> parents;
  VYN_scaledView lambda;
  bool hasLambda = false;
  bool settled = false;
  bool plain = true;
  bool productsDone = false;
  bool contracted = false;
  std::size_t rows = 1;   // configurations of all the parents
  std::size_t allAt = 0;  // where the products of all the messages start in `before`
  Tables<double> plainTables;
  Tables<VYN_scaledNumber> scaledTables;
};

#endif
