/*
 * Each typed Visit passes the definition on to a more general Visit through an upcast, so the
 * forwarding chains end in the empty Visit(VYN_nodeDefinition*). Dispatch chooses where a chain
 * starts by switching on GetType() and casting the definition to the class of that id. Because
 * every forwarding call is virtual, an override of any more general form still runs when a more
 * specific form is not overridden.
 */
#include "definitions/nodedefvisitor.h"

#include "definitions/defcast.h"
#include "definitions/defcpt.h"
#include "definitions/defdemorgan.h"
#include "definitions/deflist.h"
#include "definitions/defmau.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "equations/defequation.h"
#include "network/nodedef.h"

// Defined out of line as virtual, so deleting a subclass through a NodeDefVisitor pointer runs the
// subclass's destructor.
NodeDefVisitor::~NodeDefVisitor() = default;

// Every forwarding chain ends here; a visitor that overrides nothing leaves each definition
// untouched.
void NodeDefVisitor::Visit(VYN_nodeDefinition*) {}

// The static_cast only picks the overload; the call stays virtual, so a subclass's override of the
// general form still runs.
void NodeDefVisitor::Visit(VYN_cpt* definition) { Visit(static_cast<VYN_nodeDefinition*>(definition)); }

// A truth table is a CPT.
void NodeDefVisitor::Visit(VYN_truthTable* definition) { Visit(static_cast<VYN_cpt*>(definition)); }

// Forwards straight to the general form, without passing through Visit(VYN_cpt*).
void NodeDefVisitor::Visit(VYN_noisyMAX* definition) {
  Visit(static_cast<VYN_nodeDefinition*>(definition));
}

void NodeDefVisitor::Visit(VYN_noisyAdder* definition) {
  Visit(static_cast<VYN_nodeDefinition*>(definition));
}

void NodeDefVisitor::Visit(VYN_cast* definition) { Visit(static_cast<VYN_nodeDefinition*>(definition)); }

void NodeDefVisitor::Visit(VYN_demorgan* definition) {
  Visit(static_cast<VYN_nodeDefinition*>(definition));
}

void NodeDefVisitor::Visit(VYN_equation* definition) {
  Visit(static_cast<VYN_nodeDefinition*>(definition));
}

void NodeDefVisitor::Visit(VYN_mau* definition) { Visit(static_cast<VYN_nodeDefinition*>(definition)); }

void NodeDefVisitor::Visit(VYN_list* definition) { Visit(static_cast<VYN_nodeDefinition*>(definition)); }

void NodeDefVisitor::Visit(VYN_table* definition) { Visit(static_cast<VYN_nodeDefinition*>(definition)); }

namespace {

// The definition as its concrete class. A definition that only claims the
// type id (a stand-in of another class) goes to the general Visit instead of
// being used as an object it is not.
template <class Kind>
void VisitAs(NodeDefVisitor& visitor, VYN_nodeDefinition* definition) {
  // A null result means the object is not a Kind, whatever id it reported, so no typed Visit ever
  // gets a mistyped pointer.
  Kind* typed = dynamic_cast<Kind*>(definition);
  if (typed != nullptr) {
    // The static type Kind* picks the matching overload, for example Visit(VYN_truthTable*) for
    // Kind = VYN_truthTable.
    visitor.Visit(typed);
  } else {
    visitor.Visit(definition);
  }
}

}  // namespace

void NodeDefVisitor::Dispatch(VYN_nodeDefinition* definition) {
  if (definition == nullptr) return;
  // Example: a definition reporting VYN_TRUTHTABLE reaches Visit(VYN_truthTable*), so a visitor
  // that overrides only Visit(VYN_cpt*) still sees it through the truth table's forwarding.
  switch (definition->GetType()) {
    case VYN_CPT:
      VisitAs<VYN_cpt>(*this, definition);
      break;
    case VYN_TRUTHTABLE:
      VisitAs<VYN_truthTable>(*this, definition);
      break;
    case VYN_NOISY_MAX:
      VisitAs<VYN_noisyMAX>(*this, definition);
      break;
    case VYN_NOISY_ADDER:
      VisitAs<VYN_noisyAdder>(*this, definition);
      break;
    case VYN_CAST:
      VisitAs<VYN_cast>(*this, definition);
      break;
    case VYN_DEMORGAN:
      VisitAs<VYN_demorgan>(*this, definition);
      break;
    case VYN_LIST:
      VisitAs<VYN_list>(*this, definition);
      break;
    case VYN_TABLE:
      VisitAs<VYN_table>(*this, definition);
      break;
    case VYN_EQUATION:
      VisitAs<VYN_equation>(*this, definition);
      break;
    case VYN_MAU:
      VisitAs<VYN_mau>(*this, definition);
      break;
    default:
      // Type 0, coupled equations and the hybrid kinds are not visited.
      break;
  }
}
