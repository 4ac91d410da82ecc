// cputimer: a JVMTI agent that lets the Java class hurok.util.JVMTI read the CPU
// time of the calling thread. The virtual machine loads the library as an agent
// at start-up (Agent_OnLoad, declared in jvmti.h), which obtains a JVMTI
// environment with the capability to read the current thread's CPU time. The
// library may also be loaded as a plain native library (JNI_OnLoad, declared in
// jni.h); without the agent start-up it stays not loaded and the natives answer
// false and 0.
#ifndef VYN_AGENT_CALLJVMTI_H
#define VYN_AGENT_CALLJVMTI_H

#include <jni.h>
#include <jvmti.h>

#ifdef __cplusplus
extern "C" {
#endif

// hurok.util.JVMTI.isProfilerRunning_native: true once Agent_OnLoad succeeded.
JNIEXPORT jboolean JNICALL Java_hurok_util_JVMTI_isProfilerRunning_1native(JNIEnv* env, jclass cls);

// hurok.util.JVMTI.getCurrentThreadCpuTime_native: the calling thread's CPU time
// in nanoseconds, 0 when no JVMTI environment was obtained or the query failed.
JNIEXPORT jlong JNICALL Java_hurok_util_JVMTI_getCurrentThreadCpuTime_1native(JNIEnv* env, jclass cls);

// hurok.util.JVMTI.getCurrentThreadCpuTimeUnsafe_native: the same query, meant to
// be called only after isProfilerRunning_native answered true; called without
// the agent it answers 0.
JNIEXPORT jlong JNICALL Java_hurok_util_JVMTI_getCurrentThreadCpuTimeUnsafe_1native(JNIEnv* env,
                                                                                   jclass cls);

#ifdef __cplusplus
}
#endif

#endif
