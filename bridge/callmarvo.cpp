#include "callmarvo.h"

#include "definitions/defnoisymax.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/submodel.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Call state. Every entry point stores its environment and receiver and
// looks everything else up again: nothing Java-side survives a call. The
// handles below are local references of the running call.
JNIEnv* theEnvironment = nullptr;
jobject objThis = nullptr;
// The network of the latest read, owned here; the next read deletes it. It is
// left alone at exit, when the engine's own statics may already be gone.
VYN_network* theNet = nullptr;
VYN_submodelHandler* theSubmodelHandler = nullptr;

jclass class_String = nullptr;
jclass class_Exception = nullptr;
jclass class_MARVOReader = nullptr;
jmethodID id_loadNode = nullptr;
jmethodID id_loadChildOfRootSubmodels = nullptr;
jmethodID id_loadSubmodel = nullptr;
jmethodID id_debugLoadNode = nullptr;
jmethodID id_putNetworkParameterStr = nullptr;
jmethodID id_putNetworkParameterInt = nullptr;
jstring STR_EMPTY = nullptr;

unsigned char FLAG_XVYN_ENABLED = 0;
const char* const KEY_USERPROPERTIES = "user_properties";
constexpr char DELIMITER = ',';

constexpr jint kLoadFailed = -1;

// Local-reference capacities: a whole call, one node (nine arguments of
// loadNode and one string being converted), one submodel, one network
// parameter, one node row of an update.
constexpr jint kCallFrame = 32;
constexpr jint kNodeFrame = 16;
constexpr jint kSubmodelFrame = 8;
constexpr jint kParameterFrame = 4;
constexpr jint kRowFrame = 16;

// A local frame for the scope of a Java callback or a conversion loop, so the
// references made for it are released however the scope is left (also with a
// Java exception pending, which PopLocalFrame allows).
class LocalFrame {
 public:
  explicit LocalFrame(jint capacity) : pushed(theEnvironment->PushLocalFrame(capacity) == 0) {}
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;
  ~LocalFrame() {
    if (pushed) theEnvironment->PopLocalFrame(nullptr);
  }
  // False when the frame could not be had; an OutOfMemoryError is pending then.
  bool Ok() const { return pushed; }

 private:
  bool pushed;
};

bool JavaExceptionPending() { return theEnvironment->ExceptionCheck() == JNI_TRUE; }

// Texts

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

void AppendThreeByteUnit(unsigned int unit, std::string& out) {
  out += static_cast<char>(0xE0 | (unit >> 12));
  out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (unit & 0x3F));
}

// Appends s as modified UTF-8 when s is UTF-8 (standard, or already modified:
// an encoded NUL or surrogate is kept); a four-byte sequence becomes the
// surrogate pair Java uses. False as soon as s is not UTF-8.
bool AppendUtf8AsModified(const unsigned char* s, std::string& out) {
  while (*s != 0) {
    unsigned char c = s[0];
    if (c < 0x80) {
      out += static_cast<char>(c);
      s += 1;
    } else if (c == 0xC0 && s[1] == 0x80) {
      out.append(reinterpret_cast<const char*>(s), 2);
      s += 2;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!IsContinuation(s[1])) return false;
      out.append(reinterpret_cast<const char*>(s), 2);
      s += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!IsContinuation(s[1]) || !IsContinuation(s[2])) return false;
      if (c == 0xE0 && s[1] < 0xA0) return false;  // overlong
      out.append(reinterpret_cast<const char*>(s), 3);
      s += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (!IsContinuation(s[1]) || !IsContinuation(s[2]) || !IsContinuation(s[3])) return false;
      unsigned int cp = ((c & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) |
                        (s[3] & 0x3Fu);
      if (cp < 0x10000 || cp > 0x10FFFF) return false;
      cp -= 0x10000;
      AppendThreeByteUnit(0xD800 + (cp >> 10), out);
      AppendThreeByteUnit(0xDC00 + (cp & 0x3FF), out);
      s += 4;
    } else {
      return false;
    }
  }
  return true;
}

// The text as modified UTF-8, the only form NewStringUTF and ThrowNew accept.
// Model files may hold UTF-8 or Latin-1: a text that is not UTF-8 is taken as
// Latin-1 as a whole.
std::string ToModifiedUtf8(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  if (AppendUtf8AsModified(s, out)) return out;
  out.clear();
  for (; *s != 0; ++s) {
    if (*s < 0x80) {
      out += static_cast<char>(*s);
    } else {
      out += static_cast<char>(0xC0 | (*s >> 6));
      out += static_cast<char>(0x80 | (*s & 0x3F));
    }
  }
  return out;
}

bool IsAscii(const char* text) {
  for (const auto* s = reinterpret_cast<const unsigned char*>(text); *s != 0; ++s) {
    if (*s >= 0x80) return false;
  }
  return true;
}

// A new Java string of an engine text; null becomes "". Null with a Java
// exception pending when the string cannot be made.
jstring NewJavaString(const char* text) {
  if (text == nullptr) text = "";
  if (IsAscii(text)) return theEnvironment->NewStringUTF(text);
  return theEnvironment->NewStringUTF(ToModifiedUtf8(text).c_str());
}

void AppendUtf8(unsigned int cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    AppendThreeByteUnit(cp, out);
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A Java string as UTF-8 for the engine (file names, identifiers, property
// texts). Read as UTF-16, so a supplementary character becomes its standard
// four-byte form; U+0000 becomes the two-byte form of modified UTF-8 so that
// it cannot cut the text short, and an unpaired surrogate keeps its three-byte
// form. False with a Java exception pending when the characters cannot be had.
bool JavaToUtf8(jstring text, std::string& out) {
  out.clear();
  jsize length = theEnvironment->GetStringLength(text);
  std::vector<jchar> units(static_cast<std::size_t>(length));
  if (length > 0) theEnvironment->GetStringRegion(text, 0, length, units.data());
  if (JavaExceptionPending()) return false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    unsigned int u = units[i];
    if (u == 0) {
      out += "\xC0\x80";
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
               units[i + 1] <= 0xDFFF) {
      AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u), out);
      ++i;
    } else {
      AppendUtf8(u, out);
    }
  }
  return true;
}

// Throws a java.lang.Exception with the text (converted to modified UTF-8).
void Throw(const std::string& message) {
  theEnvironment->ThrowNew(class_Exception, ToModifiedUtf8(message.c_str()).c_str());
}

// Memory exhaustion inside the bridge reaches Java as an OutOfMemoryError
// (unless a Java exception is already pending) instead of crossing the JNI
// boundary as a C++ exception.
void ReportOutOfMemory() {
  if (JavaExceptionPending()) return;
  jclass error = theEnvironment->FindClass("java/lang/OutOfMemoryError");
  if (error != nullptr) theEnvironment->ThrowNew(error, "C++ out of memory");
}

// Set-up

int initSupport() {
  FLAG_XVYN_ENABLED = 1;
  return 0;
}

// Looks up the classes, the six callbacks and the empty string of this call;
// 0 when all were found, 1 at the first that was not (its Java error pending).
int init() {
  JNIEnv* env = theEnvironment;
  class_String = nullptr;
  class_Exception = nullptr;
  class_MARVOReader = nullptr;
  id_loadNode = id_loadChildOfRootSubmodels = id_loadSubmodel = nullptr;
  id_debugLoadNode = id_putNetworkParameterStr = id_putNetworkParameterInt = nullptr;
  STR_EMPTY = nullptr;

  class_String = env->FindClass("java/lang/String");
  if (class_String == nullptr) return 1;
  class_Exception = env->FindClass("java/lang/Exception");
  if (class_Exception == nullptr) return 1;
  class_MARVOReader = env->GetObjectClass(objThis);
  if (class_MARVOReader == nullptr) return 1;

  struct Callback {
    jmethodID* id;
    const char* name;
    const char* signature;
  };
  const Callback callbacks[] = {
      {&id_loadNode, "loadNode",
       "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/Object;[I[Ljava/lang/String;[D[I"
       "[Ljava/lang/String;[Ljava/lang/String;)V"},
      {&id_loadChildOfRootSubmodels, "loadChildOfRootSubmodels", "([I[Ljava/lang/String;[I[I)V"},
      {&id_loadSubmodel, "loadSubmodel", "(ILjava/lang/String;II[I)V"},
      {&id_debugLoadNode, "debugLoadNode", "(Ljava/lang/String;)V"},
      {&id_putNetworkParameterStr, "putNetworkParameter",
       "(Ljava/lang/Object;Ljava/lang/Object;)V"},
      {&id_putNetworkParameterInt, "putNetworkParameter", "(Ljava/lang/Object;I)V"},
  };
  for (const Callback& c : callbacks) {
    *c.id = env->GetMethodID(class_MARVOReader, c.name, c.signature);
    if (*c.id == nullptr) return 1;
  }

  STR_EMPTY = env->NewStringUTF("");
  if (STR_EMPTY == nullptr) return 1;
  initSupport();
  return 0;
}

// After a failed set-up: the look-up's Java error gives way to the bridge's
// exception. Without java/lang/Exception nothing of ours can be thrown, and
// the error of the failed look-up stays pending.
void ReportSetupFailure() {
  if (class_Exception == nullptr) return;
  theEnvironment->ExceptionClear();
  Throw("C++ failed to find expected interface to class MARVOReader.");
}

// The top frame of an entry point, then the set-up; false (with a Java
// exception pending) when either fails.
bool StartCall(LocalFrame& frame) {
  if (!frame.Ok()) return false;
  if (init() == 0) return true;
  ReportSetupFailure();
  return false;
}

// Conversions to Java. Each answers null with a Java exception pending
// when an array or string cannot be made.

jobjectArray NewStringArray(const std::vector<const char*>& texts) {
  JNIEnv* env = theEnvironment;
  auto n = static_cast<jsize>(texts.size());
  jobjectArray array = env->NewObjectArray(n, class_String, STR_EMPTY);
  if (array == nullptr) return nullptr;
  for (jsize i = 0; i < n; ++i) {
    jstring s = NewJavaString(texts[static_cast<std::size_t>(i)]);
    if (s == nullptr) return nullptr;
    env->SetObjectArrayElement(array, i, s);
    env->DeleteLocalRef(s);
  }
  return array;
}

// A String[] of the array's items; a null array gives an empty String[].
jobjectArray Convert(const VYN_stringArray* items) {
  std::vector<const char*> texts;
  if (items != nullptr) {
    for (int i = 0; i < items->NumItems(); ++i) texts.push_back(items->Subscript(i));
  }
  return NewStringArray(texts);
}

jintArray Convert(const jint* values, jsize n) {
  jintArray array = theEnvironment->NewIntArray(n);
  if (array == nullptr) {
    std::fputs("We're in trouble.\n", stderr);
    return nullptr;
  }
  if (n > 0) theEnvironment->SetIntArrayRegion(array, 0, n, values);
  return array;
}

jintArray Convert(const std::vector<jint>& values) {
  return Convert(values.data(), static_cast<jsize>(values.size()));
}

// A double[] of every entry of the array (its whole capacity: the tables keep
// their entries in the vector view); a null array gives an empty double[].
jdoubleArray Convert(const VYN_doubleArray* numbers) {
  jsize n = numbers != nullptr ? numbers->GetSize() : 0;
  jdoubleArray array = theEnvironment->NewDoubleArray(n);
  if (array == nullptr) return nullptr;
  if (n > 0) theEnvironment->SetDoubleArrayRegion(array, 0, n, &numbers->Subscript(0));
  return array;
}

struct TwoStringArrays {
  jobjectArray names = nullptr;
  jobjectArray values = nullptr;
};

// The names and values of the properties, in list order; false with a Java
// exception pending when an array cannot be made.
bool Convert(const VYN_userProperties* properties, TwoStringArrays& out) {
  std::vector<const char*> names;
  std::vector<const char*> values;
  if (properties != nullptr) {
    for (int i = 0; i < properties->GetNumberOfProperties(); ++i) {
      names.push_back(properties->GetPropertyName(i));
      values.push_back(properties->GetPropertyValue(i));
    }
  }
  out.names = NewStringArray(names);
  if (out.names == nullptr) return false;
  out.values = NewStringArray(values);
  return out.values != nullptr;
}

// Reading

// Whether a read's result is an error in the file's text that Java gets
// as the syntax-error exception: a syntax error (-127), or one the lexical
// analyser finds (-126, a token too long or a character it cannot read;
// -128, a file that ends inside a string or comment, or too soon).
bool IsTextError(int res) {
  return res == VYN_SYNTAX_ERROR || res == VYN_LEXICAL_ERROR || res == VYN_UNEXPECTED_END_OF_FILE;
}

// The message of a read's text error among the messages it logged (those
// from index `first` on): the last one logged with the read's result,
// where the read gave up, else the read's last message (an input error
// that the analyser reported alone). A read that left nothing in the log
// (a redirect took its messages) is named by its file; a message of an
// earlier read is never taken.
std::string SyntaxErrorMessage(int first, const char* path, int res) {
  const char* last = nullptr;
  const char* syntax = nullptr;
  for (int i = first; ErrorH.GetErrorMessage(i) != nullptr; ++i) {
    last = ErrorH.GetErrorMessage(i);
    if (ErrorH.GetError(i) == res) syntax = last;
  }
  if (syntax != nullptr) return syntax;
  if (last != nullptr) return last;
  return std::string("ERROR: Syntax error in ") + (path != nullptr ? path : "");
}

// Makes a new network the current one (the previous one is deleted) and reads
// the file into it: 0 on success; -1 after throwing the syntax-error exception
// for a read result of -127, -126 or -128; 1 for any other failure.
int ReadVYN(const char* path, int format) {
  std::unique_ptr<VYN_network> net(new (std::nothrow) VYN_network());
  if (!net) return 1;
  theSubmodelHandler = nullptr;
  delete theNet;
  theNet = net.release();

  int logged = 0;
  while (ErrorH.GetErrorMessage(logged) != nullptr) logged++;
  int res = theNet->ReadFile(path, format < 0 ? VYN_FORMAT_BY_EXTENSION : format, nullptr);
  if (IsTextError(res)) {
    // One prefix for all three: Java hosts recognise a file's text error by it.
    Throw("VYN_SYNTAX_ERROR; " + SyntaxErrorMessage(logged, path, res));
    return -1;
  }
  return res == VYN_NO_ERROR ? 0 : 1;
}

// The load

// The putNetworkParameter callback with two new strings; -1 when a Java
// exception is pending afterwards, else 0.
int PutNetworkParameter(const char* name, const char* value) {
  LocalFrame frame(kParameterFrame);
  if (!frame.Ok()) return -1;
  jstring jname = NewJavaString(name);
  if (jname == nullptr) return -1;
  jstring jvalue = NewJavaString(value);
  if (jvalue == nullptr) return -1;
  theEnvironment->CallVoidMethod(objThis, id_putNetworkParameterStr, jname, jvalue);
  return JavaExceptionPending() ? -1 : 0;
}

int LoadNetworkParameters(VYN_network* net) {
  const VYN_userProperties& properties = net->UserProperties();
  for (int i = 0; i < properties.GetNumberOfProperties(); ++i) {
    if (PutNetworkParameter(properties.GetPropertyName(i), properties.GetPropertyValue(i)) != 0) {
      return -1;
    }
  }
  return 0;
}

// The loadSubmodel callback; -1 when a Java exception is pending, else 0.
int LoadSubmodel(int handle, const char* name, int x, int y, const VYN_intArray& children) {
  LocalFrame frame(kSubmodelFrame);
  if (!frame.Ok()) return -1;
  jstring jname = NewJavaString(name);
  if (jname == nullptr) return -1;
  std::vector<jint> handles;
  for (int i = 0; i < children.NumItems(); ++i) handles.push_back(children[i]);
  jintArray jchildren = Convert(handles);
  if (jchildren == nullptr) return -1;
  theEnvironment->CallVoidMethod(objThis, id_loadSubmodel, static_cast<jint>(handle), jname,
                                 static_cast<jint>(x), static_cast<jint>(y), jchildren);
  return JavaExceptionPending() ? -1 : 0;
}

// Delivers the submodel tree from `root`, depth first and parents before
// children. The walk keeps its own stack, so a deep tree cannot exhaust the
// thread's. -1 at the first pending Java exception, else 0.
int LoadSubmodelTree(int root) {
  std::vector<int> pending(1, root);
  while (!pending.empty()) {
    int handle = pending.back();
    pending.pop_back();
    const VYN_submodel* submodel = theSubmodelHandler->GetSubmodel(handle);
    if (submodel == nullptr) {
      std::fputs("C++ warning: bad submodel handle.\n", stderr);
      continue;
    }
    VYN_intArray children;
    theSubmodelHandler->GetIncludedSubmodels(handle, children);
    const VYN_rectangle& position = submodel->screenInfo.position;
    if (LoadSubmodel(handle, submodel->header.GetName(), position.center_X, position.center_Y,
                     children) != 0) {
      return -1;
    }
    for (int i = children.NumItems() - 1; i >= 0; --i) pending.push_back(children[i]);
  }
  return 0;
}

// The kind code of a definition, or -1 when its kind does not cross to Java.
int ConvertVYNNodeTypeToMARVOReaderExpectedIntConstant(const VYN_nodeDefinition* definition) {
  if (definition == nullptr) return -1;
  switch (definition->GetType()) {
    case VYN_CPT:
      return VYN_READER_CPT;
    case VYN_NOISY_MAX:
      return VYN_READER_NOISY_MAX;
    case VYN_TRUTHTABLE:
      return VYN_READER_TRUTHTABLE;
    default:
      return -1;
  }
}

int ConvertDiagnosisTypeToMARVOReaderExpectedIntConstant(int type) {
  if (type == VYN_TROUBLE_TARGET || type == VYN_TROUBLE_OBSERVATION ||
      type == VYN_TROUBLE_AUXILIARY) {
    return type;
  }
  std::fprintf(stderr, "C++ warning: encountered unknown VYN_extraDefinition::troubleType %d\n",
               type);
  std::fputs("C++ defaulting to type 'auxiliary'.\n", stderr);
  return VYN_TROUBLE_AUXILIARY;
}

// The identifiers of the nodes with these handles, in order. At the first
// handle that names no node the error is written and the list ends there.
std::vector<const char*> MakeNodeIDList(const VYN_intArray& handles) {
  std::vector<const char*> ids;
  for (int i = 0; i < handles.NumItems(); ++i) {
    const VYN_node* node = theNet->GetNode(handles[i]);
    if (node == nullptr) {
      std::fputs(
          "C++ error: MakeNodeIDList() called on bad VYN_intArray, either contains invalid node "
          "handles or not initialized to the right length.\n",
          stderr);
      break;
    }
    ids.push_back(node->GetId());
  }
  return ids;
}

// The strength orders of the node's parents, parent after parent, as the
// definition stores them. Null with a Java exception pending when the array
// cannot be made.
jintArray MakeStrengthsArray(const VYN_noisyMAX& definition, const VYN_intArray& parents) {
  std::vector<jint> strengths;
  for (int p = 0; p < parents.NumItems(); ++p) {
    const VYN_intArray* order = definition.GetParentOutcomeStrengths(p);
    if (theNet->GetNode(parents[p]) == nullptr || order == nullptr) {
      std::fputs(
          "C++ error: MakeStrengthsArray() called on bad VYN_intArray, either contains invalid "
          "node handles or not initialized to the right length.\n",
          stderr);
      break;
    }
    for (int k = 0; k < order->NumItems(); ++k) strengths.push_back((*order)[k]);
  }
  return Convert(strengths);
}

// The summary of a node: screen rectangle, kind, diagnosis role and flags,
// default outcome, submodel and fault outcomes.
std::vector<jint> MakeNodeSummary(const VYN_node& node, int kind) {
  std::vector<jint> summary(11, 0);
  if (node.Info() != nullptr) {
    const VYN_rectangle& position = node.Info()->screenInfo.position;
    summary[0] = position.center_X;
    summary[1] = position.center_Y;
    summary[2] = position.width;
    summary[3] = position.height;
  }
  summary[4] = kind;
  summary[5] = VYN_TROUBLE_AUXILIARY;
  summary[8] = -1;
  summary[9] = node.Submodel();
  const VYN_extraDefinition* extra = node.ExtraDefinition();
  if (extra == nullptr) return summary;

  summary[5] = ConvertDiagnosisTypeToMARVOReaderExpectedIntConstant(extra->GetTroubleType());
  summary[6] = extra->IsMandatory() ? 1 : 0;
  summary[7] = extra->IsRanked() ? 1 : 0;
  summary[8] = extra->IsSetAsDefault() ? extra->GetDefaultOutcome() : -1;
  for (int o = 0; o < extra->GetFaultStates().NumItems(); ++o) {
    if (extra->IsFaultState(o) == 1) summary.push_back(o);
  }
  summary[10] = static_cast<jint>(summary.size() - 11);
  return summary;
}

// Builds the arguments of one node inside a frame of its own and calls
// loadNode. -1 after throwing for a kind that does not cross to Java, or with
// a Java exception pending; else 0.
int LoadNode(int handle) {
  VYN_node* node = theNet->GetNode(handle);
  if (node == nullptr) return 0;
  VYN_nodeDefinition* definition = node->Definition();
  int kind = ConvertVYNNodeTypeToMARVOReaderExpectedIntConstant(definition);
  auto* noisyMAX = dynamic_cast<VYN_noisyMAX*>(definition);
  if (kind < 0 || (kind == VYN_READER_NOISY_MAX && noisyMAX == nullptr)) {
    Throw(std::string("C++ error: Network contains unsupported VYN node type: ") +
          (definition != nullptr ? definition->GetTypeName() : "NO_DEFINITION") + ".");
    return -1;
  }

  LocalFrame frame(kNodeFrame);
  if (!frame.Ok()) return -1;
  const VYN_nodeInfo* info = node->Info();
  jstring name = NewJavaString(info != nullptr ? info->header.GetName() : nullptr);
  if (name == nullptr) return -1;
  jstring id = NewJavaString(node->GetId());
  if (id == nullptr) return -1;
  jobjectArray outcomes = Convert(definition->GetOutcomesNames());
  if (outcomes == nullptr) return -1;
  jintArray summary = Convert(MakeNodeSummary(*node, kind));
  if (summary == nullptr) return -1;
  const VYN_intArray& parentHandles = theNet->GetParents(handle, VYN_ARC_NORMAL);
  jobjectArray parents = NewStringArray(MakeNodeIDList(parentHandles));
  if (parents == nullptr) return -1;

  const VYN_doubleArray* numbers = nullptr;
  jintArray strengths = nullptr;
  if (noisyMAX != nullptr) {
    noisyMAX->SetDontKeepSynchronized();
    numbers = &noisyMAX->GetCiWeights().GetItems();
    strengths = MakeStrengthsArray(*noisyMAX, parentHandles);
    if (strengths == nullptr) return -1;
  } else {
    VYN_doubleArray* table = nullptr;
    if (definition->GetDefinition(&table) == VYN_NO_ERROR) numbers = table;
  }
  jdoubleArray jnumbers = Convert(numbers);
  if (jnumbers == nullptr) return -1;

  TwoStringArrays properties;
  if (!Convert(info != nullptr ? &info->userProperties : nullptr, properties)) return -1;

  theEnvironment->CallVoidMethod(objThis, id_loadNode, name, id, outcomes, summary, parents,
                                 jnumbers, strengths, properties.names, properties.values);
  return JavaExceptionPending() ? -1 : 0;
}

jint Load(jstring file, jint format) {
  LocalFrame frame(kCallFrame);
  if (!StartCall(frame)) return kLoadFailed;

  std::string path;
  if (file != nullptr && !JavaToUtf8(file, path)) return kLoadFailed;
  if (ReadVYN(file != nullptr ? path.c_str() : nullptr, format) != 0) return kLoadFailed;

  if (LoadNetworkParameters(theNet) != 0) return kLoadFailed;
  theSubmodelHandler = &theNet->Submodels();
  if (LoadSubmodelTree(VYN_MAIN_SUBMODEL) != 0) return kLoadFailed;

  VYN_intArray handles;
  theNet->GetAllNodes(handles);
  for (int i = 0; i < handles.NumItems(); ++i) {
    if (LoadNode(handles[i]) != 0) return kLoadFailed;
  }
  return VYN_MAIN_SUBMODEL;
}

// The update

using PropertyPairs = std::vector<std::pair<std::string, std::string>>;

jsize LengthOf(jobjectArray array) {
  return array != nullptr ? theEnvironment->GetArrayLength(array) : 0;
}

// Element i of a Java array of rows (a new local reference), null when the
// array is null or the element is. False with a Java exception pending.
bool GetRow(jobjectArray rows, jsize i, jobject& row) {
  row = nullptr;
  if (rows == nullptr) return true;
  row = theEnvironment->GetObjectArrayElement(rows, i);
  return !JavaExceptionPending();
}

// The name-value pairs of two String[] whose elements are both set; none
// when either array is null, the names are empty or the lengths differ.
// False with a Java exception pending.
bool ReadPropertyPairs(jobjectArray names, jobjectArray values, PropertyPairs& pairs) {
  pairs.clear();
  if (names == nullptr || values == nullptr) return true;
  JNIEnv* env = theEnvironment;
  jsize n = env->GetArrayLength(names);
  if (n == 0 || n != env->GetArrayLength(values)) return true;
  for (jsize k = 0; k < n; ++k) {
    LocalFrame frame(kParameterFrame);
    if (!frame.Ok()) return false;
    auto name = static_cast<jstring>(env->GetObjectArrayElement(names, k));
    if (JavaExceptionPending()) return false;
    auto value = static_cast<jstring>(env->GetObjectArrayElement(values, k));
    if (JavaExceptionPending()) return false;
    if (name == nullptr || value == nullptr) continue;
    std::string nameText;
    std::string valueText;
    if (!JavaToUtf8(name, nameText) || !JavaToUtf8(value, valueText)) return false;
    pairs.emplace_back(std::move(nameText), std::move(valueText));
  }
  return true;
}

// Adds the pairs in order; with replace set a property of the same name is
// deleted first. The first refused pair's status, else 0.
int AddUserProperties(VYN_userProperties& properties, const PropertyPairs& pairs,
                      unsigned char replace) {
  for (const auto& pair : pairs) {
    if (replace != 0) {
      int old = properties.FindProperty(pair.first.c_str());
      if (old >= 0) properties.DeleteProperty(old);
    }
    int res = properties.AddProperty(pair.first.c_str(), pair.second.c_str());
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

// When the properties hold KEY_USERPROPERTIES: the properties it names (runs
// of DELIMITER separate the names) and the key itself are deleted and the
// list is emptied, so that only the pairs from Java remain.
void DeleteEnumPropDefs(VYN_userProperties& properties) {
  int key = properties.FindProperty(KEY_USERPROPERTIES);
  if (key < 0) return;
  const char* listed = properties.GetPropertyValue(key);
  std::string names = listed != nullptr ? listed : "";
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != DELIMITER) {
      pieces.back() += names[i];
    } else if (i + 1 < names.size() && names[i + 1] != DELIMITER) {
      pieces.emplace_back();
    }
  }
  for (const std::string& piece : pieces) {
    int index = properties.FindProperty(piece.c_str());
    if (index >= 0) properties.DeleteProperty(index);
  }
  key = properties.FindProperty(KEY_USERPROPERTIES);
  if (key >= 0) properties.DeleteProperty(key);
  properties.CleanUp(1);
  properties.CheckConsistency(1);
}

VYN_extraDefinition::troubleType ConvertMARVOReaderIntConstantToDiagnosisType(int type) {
  if (type == VYN_TROUBLE_TARGET || type == VYN_TROUBLE_OBSERVATION ||
      type == VYN_TROUBLE_AUXILIARY) {
    return static_cast<VYN_extraDefinition::troubleType>(type);
  }
  std::fprintf(stderr, "C++ warning: encountered unknown diagnosis type %d\n", type);
  std::fputs("C++ defaulting to type 'auxiliary'.\n", stderr);
  return VYN_TROUBLE_AUXILIARY;
}

// The Java arguments of an update that hold one element per node.
struct NodeRows {
  jobjectArray ids;
  jobjectArray probabilities;
  jobjectArray propNames;
  jobjectArray propValues;
  jobjectArray diagnosisTypes;
};

// The array classes that the rows must be instances of.
struct RowClasses {
  jclass doubles = nullptr;
  jclass ints = nullptr;
  jclass strings = nullptr;
};

std::string NodeFailureMessage(const std::string& id) {
  return "C++ error: Failed to update node '" + id + "'.";
}

// Checks what can be checked before the file is read: every per-node array
// has one element per identifier, and the rows of named nodes are arrays of
// the right kind. False after throwing, or with a Java exception pending.
bool CheckNodeRows(const NodeRows& rows, const RowClasses& classes) {
  JNIEnv* env = theEnvironment;
  jsize count = LengthOf(rows.ids);
  struct Column {
    jobjectArray array;
    jclass kind;
    const char* what;
  };
  const Column columns[] = {
      {rows.probabilities, classes.doubles, "probabilities"},
      {rows.propNames, classes.strings, "node property names"},
      {rows.propValues, classes.strings, "node property values"},
      {rows.diagnosisTypes, classes.ints, "diagnosis types"},
  };
  for (const Column& c : columns) {
    if (c.array != nullptr && env->GetArrayLength(c.array) != count) {
      Throw(std::string("C++ array of node IDs and array of ") + c.what +
            " are of unequal length.");
      return false;
    }
  }
  for (jsize i = 0; i < count; ++i) {
    LocalFrame frame(kRowFrame);
    if (!frame.Ok()) return false;
    jobject id = nullptr;
    if (!GetRow(rows.ids, i, id)) return false;
    if (id == nullptr) continue;
    for (const Column& c : columns) {
      jobject row = nullptr;
      if (!GetRow(c.array, i, row)) return false;
      if (row != nullptr && env->IsInstanceOf(row, c.kind) != JNI_TRUE) {
        std::string text;
        if (!JavaToUtf8(static_cast<jstring>(id), text)) return false;
        Throw(NodeFailureMessage(text));
        return false;
      }
      env->DeleteLocalRef(row);
    }
  }
  return true;
}

// Row i of the probabilities: false with a Java exception pending; `present`
// is false for a missing or empty row.
bool GetDoubleRow(jobjectArray rows, jsize i, VYN_doubleArray& out, bool& present) {
  present = false;
  jobject row = nullptr;
  if (!GetRow(rows, i, row)) return false;
  if (row == nullptr) return true;
  auto array = static_cast<jdoubleArray>(row);
  jsize n = theEnvironment->GetArrayLength(array);
  if (n == 0) return true;
  std::vector<jdouble> values(static_cast<std::size_t>(n));
  theEnvironment->GetDoubleArrayRegion(array, 0, n, values.data());
  if (JavaExceptionPending()) return false;
  if (out.SetSize(n) != VYN_NO_ERROR) {
    ReportOutOfMemory();
    return false;
  }
  for (jdouble v : values) out.Add(v);
  present = true;
  return true;
}

// Element 0 of row i of the diagnosis types: `present` is false for a
// missing or empty row.
bool GetDiagnosisType(jobjectArray rows, jsize i, int& type, bool& present) {
  present = false;
  jobject row = nullptr;
  if (!GetRow(rows, i, row)) return false;
  if (row == nullptr) return true;
  auto array = static_cast<jintArray>(row);
  if (theEnvironment->GetArrayLength(array) == 0) return true;
  jint first = 0;
  theEnvironment->GetIntArrayRegion(array, 0, 1, &first);
  if (JavaExceptionPending()) return false;
  type = first;
  present = true;
  return true;
}

// Applies row i to its node. -1 after throwing (unknown identifier, a row the
// node refuses) or with a Java exception pending; else 0.
int UpdateNode(const NodeRows& rows, jsize i, const std::string& inPath) {
  LocalFrame frame(kRowFrame);
  if (!frame.Ok()) return -1;
  jobject jid = nullptr;
  if (!GetRow(rows.ids, i, jid)) return -1;
  if (jid == nullptr) return 0;
  std::string id;
  if (!JavaToUtf8(static_cast<jstring>(jid), id)) return -1;
  int handle = theNet->FindNode(id.c_str());
  if (handle < 0) {
    Throw("C++ error: Attempt to update node '" + id + "' that does not exist in network '" +
          inPath + "'");
    return -1;
  }
  VYN_node* node = theNet->GetNode(handle);

  VYN_doubleArray probabilities;
  bool haveProbabilities = false;
  if (!GetDoubleRow(rows.probabilities, i, probabilities, haveProbabilities)) return -1;
  jobject names = nullptr;
  jobject values = nullptr;
  if (!GetRow(rows.propNames, i, names) || !GetRow(rows.propValues, i, values)) return -1;
  PropertyPairs properties;
  if (!ReadPropertyPairs(static_cast<jobjectArray>(names), static_cast<jobjectArray>(values),
                         properties)) {
    return -1;
  }
  int role = VYN_TROUBLE_AUXILIARY;
  bool haveRole = false;
  if (!GetDiagnosisType(rows.diagnosisTypes, i, role, haveRole)) return -1;
  VYN_extraDefinition::troubleType trouble =
      haveRole ? ConvertMARVOReaderIntConstantToDiagnosisType(role) : VYN_TROUBLE_AUXILIARY;

  if (haveProbabilities) {
    VYN_nodeDefinition* definition = node->Definition();
    if (definition == nullptr || definition->SetDefinition(probabilities) != VYN_NO_ERROR) {
      Throw(NodeFailureMessage(id));
      return -1;
    }
  }
  if (!properties.empty()) {
    VYN_nodeInfo* info = node->Info();
    if (info == nullptr || AddUserProperties(info->userProperties, properties, 1) != 0) {
      Throw(NodeFailureMessage(id));
      return -1;
    }
  }
  if (haveRole) {
    if (node->ExtraDefinition() == nullptr) node->CreateExtraDefinition();
    if (node->ExtraDefinition() == nullptr) {
      Throw(NodeFailureMessage(id));
      return -1;
    }
    node->ExtraDefinition()->SetTroubleType(trouble);
  }
  return 0;
}

// Writes the current network: 0; 1 without a current network; -1 after
// throwing for a failed write.
int WriteVYN(const char* path, int format) {
  if (theNet == nullptr) return 1;
  if (theNet->WriteFile(path, format, nullptr) != VYN_NO_ERROR) {
    Throw("C++ error: Failed to write file.");
    return -1;
  }
  return 0;
}

jboolean Update(jstring inFile, jint inFormat, jstring outFile, jint outFormat,
                const NodeRows& rows, jobjectArray netPropNames, jobjectArray netPropValues) {
  JNIEnv* env = theEnvironment;
  LocalFrame frame(kCallFrame);
  if (!StartCall(frame)) return JNI_FALSE;

  RowClasses classes;
  classes.doubles = env->FindClass("[D");
  if (classes.doubles == nullptr) return JNI_FALSE;
  classes.ints = env->FindClass("[I");
  if (classes.ints == nullptr) return JNI_FALSE;
  classes.strings = env->FindClass("[Ljava/lang/String;");
  if (classes.strings == nullptr) return JNI_FALSE;
  if (!CheckNodeRows(rows, classes)) return JNI_FALSE;
  PropertyPairs networkProperties;
  if (!ReadPropertyPairs(netPropNames, netPropValues, networkProperties)) return JNI_FALSE;

  std::string inPath;
  std::string outPath;
  if (inFile != nullptr && !JavaToUtf8(inFile, inPath)) return JNI_FALSE;
  if (outFile != nullptr && !JavaToUtf8(outFile, outPath)) return JNI_FALSE;
  if (ReadVYN(inFile != nullptr ? inPath.c_str() : nullptr, inFormat) != 0) return JNI_FALSE;

  VYN_userProperties& properties = theNet->UserProperties();
  DeleteEnumPropDefs(properties);
  if (AddUserProperties(properties, networkProperties, 0) != VYN_NO_ERROR) {
    Throw("C++ error: Failed to update network properties.");
    return JNI_FALSE;
  }

  jsize count = LengthOf(rows.ids);
  for (jsize i = 0; i < count; ++i) {
    if (UpdateNode(rows, i, inPath) != 0) return JNI_FALSE;
  }
  return WriteVYN(outFile != nullptr ? outPath.c_str() : nullptr, outFormat) == 0 ? JNI_TRUE
                                                                                   : JNI_FALSE;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* /*vm*/, void* /*reserved*/) { return JNI_VERSION_1_4; }

JNIEXPORT jint JNICALL Java_hurok_belief_io_vyn_MARVOReader_loadVYN(JNIEnv* env, jobject self,
                                                                   jstring file, jint format) {
  theEnvironment = env;
  objThis = self;
  try {
    return Load(file, format);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
    return kLoadFailed;
  }
}

JNIEXPORT jboolean JNICALL Java_hurok_belief_io_vyn_MARVOReader_updateVYN(
    JNIEnv* env, jobject self, jstring inFile, jint inFormat, jstring outFile, jint outFormat,
    jobjectArray nodeIds, jobjectArray probabilities, jobjectArray netPropNames,
    jobjectArray netPropValues, jobjectArray nodePropNames, jobjectArray nodePropValues,
    jobjectArray diagnosisTypes) {
  theEnvironment = env;
  objThis = self;
  const NodeRows rows = {nodeIds, probabilities, nodePropNames, nodePropValues, diagnosisTypes};
  try {
    return Update(inFile, inFormat, outFile, outFormat, rows, netPropNames, netPropValues);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
    return JNI_FALSE;
  }
}

JNIEXPORT jint JNICALL Java_hurok_belief_io_vyn_MARVOReader_librarySupports(JNIEnv* /*env*/,
                                                                           jobject /*self*/,
                                                                           jint feature) {
  initSupport();
  return feature == VYN_FORMAT_XVYN ? FLAG_XVYN_ENABLED : 1;
}

JNIEXPORT jint JNICALL Java_hurok_belief_io_vyn_MARVOReader_testJNI(JNIEnv* /*env*/,
                                                                   jobject /*self*/) {
  std::printf("theNet->GetNumberOfNodes() == %d\n",
              theNet != nullptr ? theNet->GetNumberOfNodes() : 0);
  // Java writes to the same descriptor through its own buffer.
  std::fflush(stdout);
  return 0;
}

}  // extern "C"

// The library's entry for being run as a program; it does nothing.
int main() { return 0; }
