#include "formats/text/ergo.h"

#include <string>
#include <vector>

#include "definitions/defnoisymax.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

namespace {

constexpr int kPunctuator = VYN_TOKEN_PUNCTUATOR;
constexpr int kIdentifier = VYN_TOKEN_IDENTIFIER;

const char* const kUnnamedNode = "_Unnamed_Node_";

// The section words in the order of their numbers (1 to 4).
const char* const kSections[] = {"Probabilities", "Names", "Labels", "Centers"};
constexpr int kNoSection = 5;

double Clamp01(double x) {
  if (x < 0) return 0;
  if (x > 1) return 1;
  return x;
}

std::string Number(int value) {
  char buffer[16];
  IntToString(value, buffer);
  return buffer;
}

// The format holds probability tables and truth tables only.
bool IsRefusedKind(const VYN_nodeDefinition* def) {
  return def == nullptr || (def->GetType() != VYN_CPT && def->GetType() != VYN_TRUTHTABLE);
}

}  // namespace

VYN_ergoSpeaker::VYN_ergoSpeaker(VYN_network* net) : VYN_fileFormat(net) {}

VYN_ergoSpeaker::~VYN_ergoSpeaker() = default;

VYN_node* VYN_ergoSpeaker::NodeAt(int position) const {
  if (position < 0 || position >= nodeIndex.NumItems()) return nullptr;
  VYN_node* node = network->GetNode(nodeIndex.Subscript(position));
  return node != nullptr && node->Definition() != nullptr ? node : nullptr;
}

int VYN_ergoSpeaker::StatesAt(int position) const {
  return position >= 0 && position < stateCounts.NumItems() ? stateCounts.Subscript(position) : 2;
}

// Reading

int VYN_ergoSpeaker::InputTable() const { return VYN_LEXIC_ERGO; }

int VYN_ergoSpeaker::StartsNetwork() { return IsInteger(); }

int VYN_ergoSpeaker::ReadNetwork(const char* path) {
  int res = StartNetwork(path);
  if (res == VYN_NO_ERROR) {
    // The size of the input opened (no second look at the path); an input
    // whose size is not known beforehand (a pipe) gets a fixed bound.
    inputBytes = analyzer->GetInputSize();
    if (inputBytes < 0) inputBytes = kUnsizedInputCount;
    res = ReadNet();
  }
  EndAnalyser();
  return res;
}

int VYN_ergoSpeaker::ReadNet() {
  int count = 0;
  int res = GetIntegerError(count);
  if (res != VYN_NO_ERROR) return res;
  // Every node takes at least two bytes of the file (its state count): a
  // larger count is a damaged number, not millions of nodes to make.
  if (count < 0 || count > inputBytes) {
    return LogReadError(VYN_OUT_OF_RANGE, "ERROR: (\"" + std::string(token.text) + "\") : Invalid number of nodes");
  }
  if (count == 0) return VYN_NO_ERROR;
  for (int i = 0; i < count; ++i) {
    const int handle = network->AddNode(VYN_NOISY_MAX, nullptr);
    if (handle == VYN_OUT_OF_MEMORY) return LogReadError(handle, "ERROR: Couldn't Create Node");
    if (handle < 0) LogReadError(handle, "ERROR: Couldn't Create Node");
    if (nodeIndex.Add(handle) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
  }
  res = ReadNumberOfStates();
  if (res == VYN_NO_ERROR) res = ReadParents();
  if (res == VYN_NO_ERROR) res = ReadSections();
  return res;
}

int VYN_ergoSpeaker::ReadNumberOfStates() {
  for (int i = 0; i < nodeIndex.NumItems(); ++i) {
    int states = 0;
    int res = GetIntegerError(states);
    if (res != VYN_NO_ERROR) return res;
    if (states < 2 || states > inputBytes) {
      LogReadError(VYN_OUT_OF_RANGE, "ERROR: '" + std::string(token.text) + "' : Invalid number of states");
      states = 2;
    }
    if (stateCounts.Add(states) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
    VYN_node* node = NodeAt(i);
    if (node == nullptr) continue;
    res = LogFileReadingError(node->Definition()->SetNumberOfOutcomes(states), nullptr);
    if (res == VYN_OUT_OF_MEMORY) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_ergoSpeaker::ReadParents() {
  const int count = nodeIndex.NumItems();
  for (int i = 0; i < count; ++i) {
    int parents = 0;
    int res = GetIntegerError(parents);
    if (res != VYN_NO_ERROR) return res;
    if (parents < 0) {
      LogReadError(VYN_OUT_OF_RANGE, "ERROR:'" + std::string(token.text) + "' : Invalid number of parents");
      parents = 0;
    }
    for (int j = 0; j < parents; ++j) {
      int position = 0;
      res = GetIntegerError(position);
      if (res != VYN_NO_ERROR) return res;
      if (position < 1 || position > count) {
        LogReadError(VYN_OUT_OF_RANGE, "ERROR:'" + std::string(token.text) + "' : Invalid parent position");
        continue;
      }
      VYN_node* parent = NodeAt(position - 1);
      if (parent == nullptr || NodeAt(i) == nullptr) continue;
      res = network->AddArc(nodeIndex.Subscript(position - 1), nodeIndex.Subscript(i), VYN_ARC_NORMAL);
      if (res != VYN_NO_ERROR) {
        LogReadError(res, "ERROR: Couldn't Add Arc From Parent Node (\"" + std::string(parent->GetId()) + "\")");
      }
    }
  }
  return VYN_NO_ERROR;
}

int VYN_ergoSpeaker::IsSection() {
  if (Peek() != VYN_NO_ERROR) return 0;
  return token.kind == kPunctuator && CompareToken("/") ? 1 : 0;
}

int VYN_ergoSpeaker::IdentifySection() const {
  const std::string word = token.text != nullptr ? token.text : "";
  for (int s = 0; s < 4; ++s) {
    // The word's own length, at most the name's with its terminating zero.
    const std::string name = kSections[s];
    if (!word.empty() && word.size() <= name.size() && name.compare(0, word.size(), word) == 0) return s + 1;
  }
  return kNoSection;
}

int VYN_ergoSpeaker::ReadSections() {
  // A file without any section is refused; otherwise the last section read
  // decides, unless a body fails: that ends the read, since what follows can
  // no longer be matched to the nodes.
  int result = VYN_OUT_OF_RANGE;
  // The last word read, for a file that ends inside it.
  std::string last = token.text != nullptr ? token.text : "";
  while (IsSection() == 1) {
    int res = MatchError(kPunctuator, "/");
    if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "*");
    if (res == VYN_NO_ERROR) res = MatchError(kIdentifier, nullptr);
    if (res != VYN_NO_ERROR) return res;
    const int section = IdentifySection();
    if (section == kNoSection) {
      LogReadError(VYN_SYNTAX_ERROR, "ERROR: (\"" + std::string(token.text) + "\") : Unknown Section");
    }
    res = MatchError(kPunctuator, "*");
    if (res == VYN_NO_ERROR) res = MatchError(kPunctuator, "/");
    if (res != VYN_NO_ERROR) return res;
    switch (section) {
      case 1:
        result = ReadProbabilities();
        break;
      case 2:
        result = ReadNodeIDs();
        break;
      case 3:
        result = ReadNamesOfStates();
        break;
      case 4:
        result = ReadPositionOfNodes();
        break;
      default:
        // Not read: a body that follows ends the loop.
        result = VYN_SYNTAX_ERROR;
        continue;
    }
    if (result != VYN_NO_ERROR) return result;
    last = token.text != nullptr ? token.text : "";
  }
  // Still the start value: no heading came.
  if (result == VYN_OUT_OF_RANGE) return LogReadError(result, "ERROR: No section found");
  // Every word of the file is followed by a blank, tab or line end as
  // written: a file whose last word runs into its end was cut inside it
  // (that word may read as another one, or a number as another number).
  if (result == VYN_NO_ERROR && Peek() == VYN_NO_MORE_TOKENS && analyzer->EndsWithoutSeparator()) {
    return LogReadError(VYN_UNEXPECTED_END_OF_FILE, "ERROR: End of File inside '" + last + "' : the file is cut short");
  }
  return result;
}

int VYN_ergoSpeaker::ReadProbabilities() {
  for (int i = 0; i < nodeIndex.NumItems(); ++i) {
    int size = 0;
    int res = GetIntegerError(size);
    if (res != VYN_NO_ERROR) return res;
    VYN_node* node = NodeAt(i);
    if (size == 0) {
      res = ReadNoisyParameters(i);
      if (res != VYN_NO_ERROR) return res;
      continue;
    }
    const std::string sizeText = token.text;
    if (node != nullptr) {
      LogFileReadingError(node->ChangeType(VYN_CPT), nullptr);
      if (size != node->Definition()->GetSize()) {
        LogReadError(VYN_OUT_OF_RANGE, "ERROR:'" + sizeText + "' : Invalid table size");
      }
    }
    VYN_doubleArray values;
    for (int j = 0; j < size; ++j) {
      double value = 0;
      res = GetDoubleError(value);
      if (res != VYN_NO_ERROR) return res;
      if (values.Add(value) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
    }
    const int set = node != nullptr ? node->Definition()->SetDefinition(values) : VYN_NO_ERROR;
    if (set == VYN_OUT_OF_MEMORY) return LogFileReadingError(set, nullptr);
    if (set != VYN_NO_ERROR) LogReadError(VYN_OUT_OF_RANGE, "ERROR: Couldn't set probabilities");
  }
  return ReverseStrengthsOfTableParents();
}

int VYN_ergoSpeaker::ReadNoisyParameters(int position) {
  VYN_node* node = NodeAt(position);
  if (node == nullptr) {
    // The node was not made: how many numbers it has is not known, so
    // nothing after them can be read.
    return LogReadError(VYN_OUT_OF_RANGE, "ERROR: Couldn't set probabilities");
  }
  VYN_noisyMAX* noisy = dynamic_cast<VYN_noisyMAX*>(node->Definition());
  const int k = node->Definition()->GetNumberOfOutcomes();
  int res = VYN_NO_ERROR;
  VYN_Dmatrix weights;
  if (noisy != nullptr && (res = weights = noisy->GetCiWeights()) != VYN_NO_ERROR) {
    return LogFileReadingError(res, nullptr);
  }
  const int rows = noisy != nullptr ? weights.GetSizeOfDimension(0) : 0;
  // The k - 1 numbers of a row are cumulative over the file's states:
  // L = (1, c(k-1), ..., c1) gives the row (L0 - L1, ..., L(k-2) - L(k-1),
  // L(k-1)).
  std::vector<double> cumulative(static_cast<std::size_t>(k > 0 ? k : 1));
  auto readRow = [this, k, &cumulative]() {
    cumulative[0] = 1;
    for (int j = 0; j < k - 1; ++j) {
      double c = 0;
      const int read = GetDoubleError(c);
      if (read != VYN_NO_ERROR) return read;
      cumulative[static_cast<std::size_t>(k - 1 - j)] = Clamp01(c);
    }
    return VYN_NO_ERROR;
  };
  auto setRow = [&weights, k, rows, &cumulative](int row) {
    if (row < 0 || row >= rows) return;
    for (int j = 0; j < k; ++j) {
      const std::size_t at = static_cast<std::size_t>(j);
      const double next = j + 1 < k ? cumulative[at + 1] : 0;
      weights.Subscript(row * k + j) = cumulative[at] - next;
    }
  };
  res = readRow();
  if (res != VYN_NO_ERROR) return res;
  const std::vector<double> leak = cumulative;
  const VYN_intArray& parents = network->GetParents(nodeIndex.Subscript(position), VYN_ARC_NORMAL);
  for (int p = 0; p < parents.NumItems(); ++p) {
    const VYN_node* parent = network->GetNode(parents.Subscript(p));
    const int first = noisy != nullptr ? noisy->GetParentStartingPosition(p) : 0;
    const int states =
        parent != nullptr && parent->Definition() != nullptr ? parent->Definition()->GetNumberOfOutcomes() : 0;
    // The row of the parent's last state keeps its values.
    for (int s = 0; s + 1 < states; ++s) {
      res = readRow();
      if (res != VYN_NO_ERROR) return res;
      setRow(first + s);
    }
  }
  if (noisy == nullptr) {
    // A table already (an earlier section gave it one): the numbers are
    // read and not used.
    LogReadError(VYN_OUT_OF_RANGE, "ERROR: Couldn't set probabilities");
    return VYN_NO_ERROR;
  }
  cumulative = leak;
  setRow(rows - 1);
  VYN_doubleArray& entries = weights.GetItems();
  for (int j = 0; j < weights.GetSize(); ++j) entries[j] = Clamp01(entries[j]);
  weights.Normalize();
  return LogFileReadingError(noisy->SetDefinition(weights), nullptr);
}

int VYN_ergoSpeaker::ReverseStrengthsOfTableParents() {
  for (int i = 0; i < nodeIndex.NumItems(); ++i) {
    VYN_node* node = NodeAt(i);
    VYN_noisyMAX* noisy = node != nullptr ? dynamic_cast<VYN_noisyMAX*>(node->Definition()) : nullptr;
    if (noisy == nullptr) continue;
    // A new order moves no rows, but it fixes the last row of the block:
    // the rows read are put back afterwards.
    VYN_Dmatrix kept;
    int res = kept = noisy->GetCiWeights();
    if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
    const VYN_intArray& parents = network->GetParents(nodeIndex.Subscript(i), VYN_ARC_NORMAL);
    for (int p = 0; p < parents.NumItems(); ++p) {
      const VYN_node* parent = network->GetNode(parents.Subscript(p));
      if (parent == nullptr || parent->Definition() == nullptr || parent->Definition()->GetType() != VYN_CPT) continue;
      const int states = parent->Definition()->GetNumberOfOutcomes();
      VYN_intArray order;
      for (int s = states - 1; s >= 0 && res == VYN_NO_ERROR; --s) res = order.Add(s);
      if (res == VYN_NO_ERROR) res = noisy->SetParentOutcomeStrengths(p, order);
      // A refused order is reported and the next parent taken; without
      // memory the read ends.
      if (LogFileReadingError(res, nullptr) == VYN_OUT_OF_MEMORY) return res;
      res = VYN_NO_ERROR;
    }
    LogFileReadingError(noisy->SetDefinition(kept), nullptr);
  }
  return VYN_NO_ERROR;
}

int VYN_ergoSpeaker::ReadNodeIDs() {
  // Every word is read before any node is named: a name may be the
  // generated identifier of another node.
  std::vector<NodeWord> words;
  int res = VYN_NO_ERROR;
  for (int i = 0; i < nodeIndex.NumItems(); ++i) {
    res = MatchError(kIdentifier, nullptr);
    if (res != VYN_NO_ERROR) break;
    words.push_back({token.text, GetLineNumber()});
  }
  NameNodes(words);
  return res;
}

void VYN_ergoSpeaker::NameNodes(const std::vector<NodeWord>& words) {
  // Each node moves to an identifier of the engine's own, never in use, so
  // that the only identifiers in use are the names given so far.
  std::vector<std::string> generated(static_cast<std::size_t>(nodeIndex.NumItems()));
  std::vector<bool> named(generated.size(), false);
  for (int i = 0; i < nodeIndex.NumItems(); ++i) {
    VYN_node* node = NodeAt(i);
    if (node == nullptr) continue;
    generated[static_cast<std::size_t>(i)] = node->GetId();
    node->SetId(("@ergo" + Number(i)).c_str());
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    const int position = static_cast<int>(i);
    VYN_node* node = NodeAt(position);
    if (node == nullptr) continue;
    const std::string& word = words[i].text;
    std::vector<char> id(word.begin(), word.end());
    id.push_back('\0');
    VYN_header::MakeValidId(id.data());
    if (network->IsThisIdentifierInUse(id.data(), nodeIndex.Subscript(position)) != 0) {
      LogReadErrorAtLine(words[i].line, VYN_OUT_OF_RANGE, "ERROR: [" + word + "] Duplicated Identifier");
    } else {
      const int res = node->SetId(id.data());
      named[i] = res == VYN_NO_ERROR;
      LogFileReadingError(res, nullptr);
    }
    LogFileReadingError(node->Info()->header.SetName(word.c_str()), nullptr);
    LogFileReadingError(node->Info()->header.SetComment(word.c_str()), nullptr);
  }
  // A node without its name takes back its generated identifier, or a new
  // one where a name took it.
  for (int i = 0; i < nodeIndex.NumItems(); ++i) {
    VYN_node* node = NodeAt(i);
    if (node == nullptr || named[static_cast<std::size_t>(i)]) continue;
    const std::string& id = generated[static_cast<std::size_t>(i)];
    char fresh[32];
    if (network->IsThisIdentifierInUse(id.c_str(), nodeIndex.Subscript(i)) == 0) {
      LogFileReadingError(node->SetId(id.c_str()), nullptr);
    } else if (network->CreateUniqueNodeIdentifier(fresh, sizeof fresh) == VYN_NO_ERROR) {
      LogFileReadingError(node->SetId(fresh), nullptr);
    }
  }
}

int VYN_ergoSpeaker::ReadNamesOfStates() {
  for (int i = 0; i < nodeIndex.NumItems(); ++i) {
    VYN_node* node = NodeAt(i);
    const int states = node != nullptr ? node->Definition()->GetNumberOfOutcomes() : StatesAt(i);
    VYN_stringArray words;
    for (int s = 0; s < states; ++s) {
      int res = MatchError(kIdentifier, nullptr);
      if (res != VYN_NO_ERROR) return res;
      if (words.Add(token.text) != VYN_NO_ERROR) return LogFileReadingError(VYN_OUT_OF_MEMORY, nullptr);
    }
    if (node == nullptr) continue;
    VYN_idArray names(false);
    int res = names = words;
    if (res == VYN_NO_ERROR) res = names.MakeConsistent();
    if (res == VYN_NO_ERROR) res = node->Definition()->RenameOutcomes(names);
    if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
    if (node->Definition()->GetType() != VYN_NOISY_MAX) continue;
    // The file lists a noisy node's states from the strongest cause down.
    VYN_stringArray reversed;
    for (int s = states - 1; s >= 0 && res == VYN_NO_ERROR; --s) res = reversed.Add(names.Subscript(s));
    if (res == VYN_NO_ERROR) res = node->Definition()->RenameOutcomes(reversed);
    if (res != VYN_NO_ERROR) return LogFileReadingError(res, nullptr);
  }
  return VYN_NO_ERROR;
}

int VYN_ergoSpeaker::ReadPositionOfNodes() {
  for (int i = 0; i < nodeIndex.NumItems(); ++i) {
    VYN_node* node = NodeAt(i);
    int x = 0;
    int y = 0;
    int res = GetIntegerError(x);
    if (res == VYN_NO_ERROR) res = GetIntegerError(y);
    if (res != VYN_NO_ERROR) return res;
    if (node == nullptr) continue;
    VYN_rectangle& position = node->Info()->screenInfo.position;
    position.center_X = x;
    position.center_Y = y;
  }
  return VYN_NO_ERROR;
}

// Writing

int VYN_ergoSpeaker::CanWriteNetwork() const { return FindFirstNode(IsRefusedKind) < 0 ? 1 : 0; }

int VYN_ergoSpeaker::WriteNetwork(const char* path) {
  const int refused = FindFirstNode(IsRefusedKind);
  if (refused >= 0) return RefuseNetwork("ERROR: This Network cannot be saved in Ergo format", refused, "Ergo");
  int res = CheckTextWritable("Ergo");
  if (res != VYN_NO_ERROR) return res;
  return NoteTemporalLeftOut(WriteFileSafely(path, [this] { return WriteNet(); }), "Ergo");
}

int VYN_ergoSpeaker::ValidateIdFromVYN(const char* id, std::string& out) {
  out = id != nullptr && id[0] != '\0' ? id : kUnnamedNode;
  return VYN_NO_ERROR;
}

int VYN_ergoSpeaker::WriteWord(const std::string& word, const char* after) { return WriteWhole(word + after); }

int VYN_ergoSpeaker::WriteNet() {
  outputFile.Write((Number(network->GetNumberOfNodes()) + "\n\n").c_str(), 2);
  // The first section that fails ends the write (the target is then kept).
  int res = WriteNumberOfStates();
  if (res == VYN_NO_ERROR) res = WriteParents();
  if (res == VYN_NO_ERROR) res = WriteProbabilities();
  if (res == VYN_NO_ERROR) res = WriteNodeIDs();
  if (res == VYN_NO_ERROR) res = WriteNamesOfStates();
  if (res == VYN_NO_ERROR) res = WritePositionOfNodes();
  return res;
}

int VYN_ergoSpeaker::WriteNumberOfStates() {
  VYN_intArray order;
  const int ordered = GetWriteOrder(order);
  if (ordered != VYN_NO_ERROR) return ordered;
  SetMaxFileLineLength(10000);
  for (int i = 0; i < order.NumItems(); ++i) {
    const VYN_nodeDefinition* def = network->GetNode(order.Subscript(i))->Definition();
    WriteWord(Number(def->GetNumberOfOutcomes()), "\t");
  }
  outputFile.Write("\n\n", 2);
  SetMaxFileLineLength(70);
  return outputFile.GetStatus();
}

int VYN_ergoSpeaker::WriteParents() {
  VYN_intArray order;
  const int ordered = GetWriteOrder(order);
  if (ordered != VYN_NO_ERROR) return ordered;
  // The file position (from 1) of every node by handle; the node table's
  // capacity bounds every handle (and is 0, not negative, without nodes).
  std::vector<int> positions(static_cast<std::size_t>(network->GetCapacity()), 0);
  for (int i = 0; i < order.NumItems(); ++i) positions[static_cast<std::size_t>(order.Subscript(i))] = i + 1;
  for (int i = 0; i < order.NumItems(); ++i) {
    const VYN_intArray& parents = network->GetParents(order.Subscript(i), VYN_ARC_NORMAL);
    WriteWord(Number(parents.NumItems()), "");
    for (int p = 0; p < parents.NumItems(); ++p) {
      WriteWord("\t" + Number(positions[static_cast<std::size_t>(parents.Subscript(p))]), "");
    }
    outputFile.Write("\n", 2);
  }
  outputFile.Write("\n\n", 2);
  return outputFile.GetStatus();
}

int VYN_ergoSpeaker::WriteProbabilities() {
  VYN_intArray order;
  const int ordered = GetWriteOrder(order);
  if (ordered != VYN_NO_ERROR) return ordered;
  outputFile.Write("\n/*\tProbabilities\t*/\n", 2);
  for (int i = 0; i < order.NumItems(); ++i) {
    VYN_nodeDefinition* def = network->GetNode(order.Subscript(i))->Definition();
    VYN_Dmatrix* table = nullptr;
    if (def->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return VYN_OUT_OF_RANGE;
    outputFile.Write((Number(def->GetSize()) + "\n").c_str(), 2);
    char buffer[400];
    for (int j = 0; j < table->GetSize(); ++j) {
      DoubleToString(table->Subscript(j), buffer, static_cast<int>(sizeof buffer));
      WriteWord(buffer, "\t");
    }
    outputFile.Write("\n\n", 2);
  }
  outputFile.Write("\n\n", 2);
  return outputFile.GetStatus();
}

int VYN_ergoSpeaker::WriteNodeIDs() {
  VYN_intArray order;
  const int ordered = GetWriteOrder(order);
  if (ordered != VYN_NO_ERROR) return ordered;
  outputFile.Write("/*\tNames\t*/\n", 2);
  std::string id;
  for (int i = 0; i < order.NumItems(); ++i) {
    ValidateIdFromVYN(network->GetNode(order.Subscript(i))->GetId(), id);
    WriteWord(id, "\t");
  }
  outputFile.Write("\n\n", 2);
  return outputFile.GetStatus();
}

int VYN_ergoSpeaker::WriteNamesOfStates() {
  VYN_intArray order;
  const int ordered = GetWriteOrder(order);
  if (ordered != VYN_NO_ERROR) return ordered;
  outputFile.Write("\n/*\tLabels\t*/\n", 2);
  std::string name;
  for (int i = 0; i < order.NumItems(); ++i) {
    VYN_nodeDefinition* def = network->GetNode(order.Subscript(i))->Definition();
    const VYN_idArray* names = def->GetOutcomesNames();
    for (int s = 0; s < def->GetNumberOfOutcomes(); ++s) {
      ValidateIdFromVYN(names != nullptr ? names->Subscript(s) : nullptr, name);
      WriteWord(name, "\t");
    }
    outputFile.Write("\n", 2);
  }
  outputFile.Write("\n\n", 2);
  return outputFile.GetStatus();
}

int VYN_ergoSpeaker::WritePositionOfNodes() {
  VYN_intArray order;
  const int ordered = GetWriteOrder(order);
  if (ordered != VYN_NO_ERROR) return ordered;
  outputFile.Write("\n/*\tCenters\t*/\n", 2);
  for (int i = 0; i < order.NumItems(); ++i) {
    const VYN_rectangle& r = network->GetNode(order.Subscript(i))->Info()->screenInfo.position;
    outputFile.Write((Number(r.center_X) + "\t" + Number(r.center_Y) + "\n").c_str(), 2);
  }
  return outputFile.GetStatus();
}
