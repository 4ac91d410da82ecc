/*
 * Builds one constant table of the built-in node kinds. Each row pairs a definition type id with
 * the id of its value class, template-made functions that create and copy both objects, and a
 * selecting name. VYN_BuiltInNodeKinds hands out the array with its length.
 */
#include "network/node.h"

#include "definitions/defcast.h"
#include "definitions/defcpt.h"
#include "definitions/defdemorgan.h"
#include "definitions/deflist.h"
#include "definitions/defmau.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "definitions/valbeliefvector.h"
#include "definitions/valexpectedutility.h"
#include "definitions/vallistofdecisions.h"
#include "definitions/valmauexpectedutility.h"
#include "equations/defdchildhparent.h"
#include "equations/defdistribution.h"
#include "equations/defequation.h"
#include "equations/defequationscc.h"
#include "equations/defhequation.h"
#include "equations/valcontinuous.h"
#include "equations/valequationevaluation.h"

#include <cstddef>

// The node kinds of the engine: adding one is one row here plus its own
// definition and value classes.

namespace {

// One row per kind: the definition and value classes with their type ids,
// and the name that chooses the kind (the equation kinds have none).
template <class Definition, class Value>
constexpr VYN_nodeKind Kind(int type, int valueType, const char* name) {
  // Brace-initialised in member order, so these fields must stay in the order of VYN_nodeKind's
  // members. Each function pointer names a template instantiation, which keeps the whole row
  // constexpr.
  return {type,
          valueType,
          &VYN_NewDefinition<Definition>,
          &VYN_NewValue<Value>,
          &VYN_CopyDefinition<Definition>,
          &VYN_CopyValue<Value>,
          name};
}

// There are fourteen rows, and several definition kinds share VYN_beliefVector as their value
// class. The VYN_EQUATION and VYN_EQUATION_SCC rows carry a null name, so they cannot be chosen by
// name.
const VYN_nodeKind kBuiltInKinds[] = {
    Kind<VYN_cpt, VYN_beliefVector>(VYN_CPT, VYN_BELIEFVECTOR, "CPT"),
    Kind<VYN_truthTable, VYN_beliefVector>(VYN_TRUTHTABLE, VYN_BELIEFVECTOR, "TRUTHTABLE"),
    Kind<VYN_cast, VYN_beliefVector>(VYN_CAST, VYN_BELIEFVECTOR, "CAST"),
    Kind<VYN_demorgan, VYN_beliefVector>(VYN_DEMORGAN, VYN_BELIEFVECTOR, "DEMORGAN"),
    Kind<VYN_list, VYN_listOfDecisions>(VYN_LIST, VYN_LISTOFDECISIONS, "LIST"),
    Kind<VYN_table, VYN_expectedUtility>(VYN_TABLE, VYN_EXPECTEDUTILITY, "TABLE"),
    Kind<VYN_mau, VYN_mauExpectedUtility>(VYN_MAU, VYN_MAUEXPECTEDUTILITY, "MAU"),
    Kind<VYN_noisyAdder, VYN_beliefVector>(VYN_NOISY_ADDER, VYN_BELIEFVECTOR, "NOISY_ADDER"),
    Kind<VYN_noisyMAX, VYN_beliefVector>(VYN_NOISY_MAX, VYN_BELIEFVECTOR, "NOISY_MAX"),
    Kind<VYN_equation, VYN_valEqEvaluation>(VYN_EQUATION, VYN_VALEQEVALUATION, nullptr),
    Kind<VYN_equationSCC, VYN_valEqEvaluation>(VYN_EQUATION_SCC, VYN_VALEQEVALUATION, nullptr),
    Kind<VYN_defDistribution, VYN_valcontinuous>(VYN_DISTRIBUTION, VYN_VALCONTINUOUS, "DISTRIBUTION"),
    Kind<VYN_defHEquation, VYN_valcontinuous>(VYN_HEQUATION, VYN_VALCONTINUOUS, "HEQUATION"),
    Kind<VYN_defDchildHparent, VYN_beliefVector>(VYN_DCHILDHPARENT, VYN_BELIEFVECTOR,
                                                  "DCHILDHPARENT"),
};

}  // namespace

const VYN_nodeKind* VYN_BuiltInNodeKinds(size_t& count) {
  // The count is computed at compile time from the array size, so a new row is counted without
  // further edits.
  count = sizeof(kBuiltInKinds) / sizeof(kBuiltInKinds[0]);
  // The array has static storage, so callers may keep the pointer for the whole run and must not
  // free it.
  return kBuiltInKinds;
}
