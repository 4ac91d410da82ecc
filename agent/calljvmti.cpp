#include "calljvmti.h"

namespace {

// Written once by Agent_OnLoad while the virtual machine starts, before any Java
// code runs, and only read afterwards: the natives need no lock.
jvmtiEnv* jvmti_interface = nullptr;  // set by a successful GetEnv
unsigned char flagLoaded = 0;         // 1 once Agent_OnLoad has succeeded

// The calling thread's CPU time in nanoseconds. The error code of
// GetCurrentThreadCpuTime is ignored: a failing call leaves whatever it stored,
// normally the initial 0.
jlong CurrentThreadCpuTime() {
  jlong nanos = 0;
  if (jvmti_interface != nullptr) static_cast<void>(jvmti_interface->GetCurrentThreadCpuTime(&nanos));
  return nanos;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* /*vm*/, void* /*reserved*/) {
  return JNI_VERSION_1_4;
}

// Any failure returns -1 without a message; the virtual machine then stops its
// start-up. The option string is not examined.
JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM* vm, char* /*options*/, void* /*reserved*/) {
  void* env = nullptr;
  if (vm->GetEnv(&env, JVMTI_VERSION_1_0) < 0) return -1;
  jvmti_interface = static_cast<jvmtiEnv*>(env);

  // Ask for what the environment already has plus the thread CPU-time capability.
  jvmtiCapabilities capabilities = {};
  if (jvmti_interface->GetCapabilities(&capabilities) != JVMTI_ERROR_NONE) return -1;
  capabilities.can_get_current_thread_cpu_time = 1;
  if (jvmti_interface->AddCapabilities(&capabilities) != JVMTI_ERROR_NONE) return -1;

  flagLoaded = 1;
  return 0;
}

JNIEXPORT jboolean JNICALL Java_hurok_util_JVMTI_isProfilerRunning_1native(JNIEnv* /*env*/,
                                                                         jclass /*cls*/) {
  return flagLoaded;
}

JNIEXPORT jlong JNICALL Java_hurok_util_JVMTI_getCurrentThreadCpuTime_1native(JNIEnv* /*env*/,
                                                                            jclass /*cls*/) {
  return CurrentThreadCpuTime();
}

// Meant for callers that know the agent is loaded. It still tests the
// environment, so a call without the agent answers 0 instead of crashing.
JNIEXPORT jlong JNICALL Java_hurok_util_JVMTI_getCurrentThreadCpuTimeUnsafe_1native(JNIEnv* /*env*/,
                                                                                  jclass /*cls*/) {
  return CurrentThreadCpuTime();
}

}  // extern "C"
