#ifndef VYN_DEFINITIONS_NODEDEFVISITOR_H
#define VYN_DEFINITIONS_NODEDEFVISITOR_H

class VYN_nodeDefinition;
class VYN_cpt;
class VYN_truthTable;
class VYN_noisyMAX;
class VYN_noisyAdder;
class VYN_cast;
class VYN_demorgan;
class VYN_equation;
class VYN_list;
class VYN_table;
class VYN_mau;

// Handles a node definition by its concrete kind: Dispatch reads the
// definition's type id and calls the typed Visit for it. A typed Visit that a
// subclass does not override falls back to a more general one: a truth table
// goes to Visit(VYN_cpt*) (a truth table is a CPT), every other kind to
// Visit(VYN_nodeDefinition*), which does nothing. Definitions of the kinds
// without a Visit (coupled equations, the hybrid kinds, type 0) are not
// visited at all. A subclass that overrides some Visit forms adds
// `using NodeDefVisitor::Visit;` so that the others stay visible.
class NodeDefVisitor {
 public:
  virtual ~NodeDefVisitor();

  virtual void Visit(VYN_nodeDefinition* definition);
  virtual void Visit(VYN_cpt* definition);
  virtual void Visit(VYN_truthTable* definition);
  virtual void Visit(VYN_noisyMAX* definition);
  virtual void Visit(VYN_noisyAdder* definition);
  virtual void Visit(VYN_cast* definition);
  virtual void Visit(VYN_demorgan* definition);
  virtual void Visit(VYN_equation* definition);
  virtual void Visit(VYN_list* definition);
  virtual void Visit(VYN_table* definition);
  virtual void Visit(VYN_mau* definition);

  // Calls the Visit of the definition's type id with the definition as its
  // concrete class. A definition that claims a type id without being of its
  // class goes to Visit(VYN_nodeDefinition*); null is ignored.
  void Dispatch(VYN_nodeDefinition* definition);
};

#endif
