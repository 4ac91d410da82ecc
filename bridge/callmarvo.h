// The Java bridge of netreader: the native methods of the Java class
// hurok.belief.io.vyn.MARVOReader. A load reads a model file through the engine
// and hands the network to the calling Java object through callbacks (network
// parameters, the submodel tree, every node); an update reads a model file,
// replaces node probabilities, user properties and diagnosis roles and the
// network's user properties, and writes the network in a chosen format.
//
// The call state (JNI environment, receiver, looked-up classes and methods, the
// current network) lives in process-wide globals: calls must not overlap, and a
// Java callback must not call back into netreader. Every failure reaches Java
// as a java.lang.Exception (or the Java error that is pending) and a result of
// -1 (load) or false (update); warnings go to standard error.
#ifndef VYN_BRIDGE_CALLMARVO_H
#define VYN_BRIDGE_CALLMARVO_H

#include <jni.h>

// Node kinds that cross to Java (index 4 of the node summary).
constexpr int VYN_READER_CPT = 0;
constexpr int VYN_READER_NOISY_MAX = 1;
constexpr int VYN_READER_TRUTHTABLE = 2;

extern "C" {

// Answers JNI 1.4; caches nothing.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);

// MARVOReader.loadVYN(String file, int format): reads the file (a negative
// format means by extension) and delivers it through the callbacks. 16384 (the
// main submodel's handle) on success, else -1: with the exception
// "C++ failed to find expected interface to class MARVOReader." when a class or
// callback is missing, "VYN_SYNTAX_ERROR; " and the read's message for an
// error in the file's text (a read result of -127, or of the lexical
// analyser's -126 and -128), "C++ error: Network contains unsupported VYN node type: <type>."
// for a node of another kind than CPT, noisy-MAX or truth table, the callback's
// own exception when one throws, and no exception when the file cannot be read.
JNIEXPORT jint JNICALL Java_hurok_belief_io_vyn_MARVOReader_loadVYN(JNIEnv* env, jobject self,
                                                                   jstring file, jint format);

// MARVOReader.updateVYN: reads inFile, applies the changes and writes outFile;
// true when the file was written. Nothing is written when any change is
// refused; the exception says why.
JNIEXPORT jboolean JNICALL Java_hurok_belief_io_vyn_MARVOReader_updateVYN(
    JNIEnv* env, jobject self, jstring inFile, jint inFormat, jstring outFile, jint outFormat,
    jobjectArray nodeIds, jobjectArray probabilities, jobjectArray netPropNames,
    jobjectArray netPropValues, jobjectArray nodePropNames, jobjectArray nodePropValues,
    jobjectArray diagnosisTypes);

// MARVOReader.librarySupports(int feature): 1 for every feature.
JNIEXPORT jint JNICALL Java_hurok_belief_io_vyn_MARVOReader_librarySupports(JNIEnv* env,
                                                                           jobject self,
                                                                           jint feature);

// MARVOReader.testJNI(): prints "theNet->GetNumberOfNodes() == <n>" and a line
// end to standard output, n being the node count of the current network (0
// before any load); 0.
JNIEXPORT jint JNICALL Java_hurok_belief_io_vyn_MARVOReader_testJNI(JNIEnv* env, jobject self);

}  // extern "C"

#endif
