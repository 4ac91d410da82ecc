// The start-up of cputimer against a fake virtual machine, to reach the failures
// a real one never shows. Each test opens its own copy of the library by path
// and looks the exports up by name, as the virtual machine does, so the
// process-wide state starts afresh every time.
#include <jni.h>
#include <jvmti.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using AgentOnLoadFn = jint(JNICALL*)(JavaVM*, char*, void*);
using JniOnLoadFn = jint(JNICALL*)(JavaVM*, void*);
using BoolNativeFn = jboolean(JNICALL*)(JNIEnv*, jclass);
using LongNativeFn = jlong(JNICALL*)(JNIEnv*, jclass);

// What the fake machine answers at each step, and what it was asked.
struct FakeState {
  jint getEnvResult = JNI_OK;
  jvmtiError getCapabilitiesResult = JVMTI_ERROR_NONE;
  jvmtiError addCapabilitiesResult = JVMTI_ERROR_NONE;
  jvmtiError cpuTimeResult = JVMTI_ERROR_NONE;
  bool cpuTimeStores = true;
  jlong cpuTime = 0;

  std::vector<std::string> calls;
  jint requestedVersion = 0;
  jvmtiCapabilities requested = {};
};

FakeState fake;
jvmtiInterface_1_ fakeJvmtiFunctions = {};
jvmtiEnv fakeJvmti;
JNIInvokeInterface_ fakeVmFunctions = {};
JavaVM fakeVm;

jint JNICALL FakeGetEnv(JavaVM* /*vm*/, void** env, jint version) {
  fake.calls.push_back("GetEnv");
  fake.requestedVersion = version;
  *env = fake.getEnvResult == JNI_OK ? &fakeJvmti : nullptr;
  return fake.getEnvResult;
}

// The environment already holds one capability, which must be kept.
jvmtiError JNICALL FakeGetCapabilities(jvmtiEnv* /*env*/, jvmtiCapabilities* caps) {
  fake.calls.push_back("GetCapabilities");
  *caps = jvmtiCapabilities{};
  caps->can_tag_objects = 1;
  return fake.getCapabilitiesResult;
}

jvmtiError JNICALL FakeAddCapabilities(jvmtiEnv* /*env*/, const jvmtiCapabilities* caps) {
  fake.calls.push_back("AddCapabilities");
  fake.requested = *caps;
  return fake.addCapabilitiesResult;
}

jvmtiError JNICALL FakeGetCurrentThreadCpuTime(jvmtiEnv* /*env*/, jlong* nanos) {
  fake.calls.push_back("GetCurrentThreadCpuTime");
  if (fake.cpuTimeStores) *nanos = fake.cpuTime;
  return fake.cpuTimeResult;
}

class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeState();
    fakeVmFunctions.GetEnv = &FakeGetEnv;
    fakeVm.functions = &fakeVmFunctions;
    fakeJvmtiFunctions.GetCapabilities = &FakeGetCapabilities;
    fakeJvmtiFunctions.AddCapabilities = &FakeAddCapabilities;
    fakeJvmtiFunctions.GetCurrentThreadCpuTime = &FakeGetCurrentThreadCpuTime;
    fakeJvmti.functions = &fakeJvmtiFunctions;

    library_ = dlopen(VYN_CPUTIMER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    agentOnLoad_ = reinterpret_cast<AgentOnLoadFn>(dlsym(library_, "Agent_OnLoad"));
    jniOnLoad_ = reinterpret_cast<JniOnLoadFn>(dlsym(library_, "JNI_OnLoad"));
    isRunning_ = reinterpret_cast<BoolNativeFn>(
        dlsym(library_, "Java_hurok_util_JVMTI_isProfilerRunning_1native"));
    cpuTime_ = reinterpret_cast<LongNativeFn>(
        dlsym(library_, "Java_hurok_util_JVMTI_getCurrentThreadCpuTime_1native"));
    cpuTimeUnsafe_ = reinterpret_cast<LongNativeFn>(
        dlsym(library_, "Java_hurok_util_JVMTI_getCurrentThreadCpuTimeUnsafe_1native"));
    ASSERT_NE(agentOnLoad_, nullptr);
    ASSERT_NE(jniOnLoad_, nullptr);
    ASSERT_NE(isRunning_, nullptr);
    ASSERT_NE(cpuTime_, nullptr);
    ASSERT_NE(cpuTimeUnsafe_, nullptr);
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
  }

  void* library_ = nullptr;
  AgentOnLoadFn agentOnLoad_ = nullptr;
  JniOnLoadFn jniOnLoad_ = nullptr;
  BoolNativeFn isRunning_ = nullptr;
  LongNativeFn cpuTime_ = nullptr;
  LongNativeFn cpuTimeUnsafe_ = nullptr;
};

TEST_F(AgentTest, StartUpAsksForTheCpuTimeCapabilityAndKeepsTheOthers) {
  char options[] = "anything=ignored";
  ASSERT_EQ(agentOnLoad_(&fakeVm, options, nullptr), 0);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"GetEnv", "GetCapabilities", "AddCapabilities"}));
  EXPECT_EQ(fake.requestedVersion, 0x30010000);
  EXPECT_EQ(fake.requested.can_get_current_thread_cpu_time, 1u);
  EXPECT_EQ(fake.requested.can_tag_objects, 1u);
  EXPECT_EQ(fake.requested.can_suspend, 0u);

  EXPECT_EQ(isRunning_(nullptr, nullptr), JNI_TRUE);
  fake.cpuTime = 123456789012LL;
  EXPECT_EQ(cpuTime_(nullptr, nullptr), 123456789012LL);
  EXPECT_EQ(cpuTimeUnsafe_(nullptr, nullptr), 123456789012LL);

  // A failing query is not reported: the caller sees what it stored, else 0.
  fake.cpuTimeResult = JVMTI_ERROR_MUST_POSSESS_CAPABILITY;
  fake.cpuTimeStores = false;
  EXPECT_EQ(cpuTime_(nullptr, nullptr), 0);
  EXPECT_EQ(cpuTimeUnsafe_(nullptr, nullptr), 0);
  fake.cpuTimeStores = true;
  fake.cpuTime = 77;
  EXPECT_EQ(cpuTime_(nullptr, nullptr), 77);
}

// Each failing step ends the start-up with -1 before the next step; the
// library then stays not loaded.
struct FailureCase {
  const char* name;
  jint getEnvResult;
  jvmtiError getCapabilitiesResult;
  jvmtiError addCapabilitiesResult;
  std::vector<std::string> calls;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AgentFailureTest : public AgentTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AgentFailureTest, StartUpFailsAndStaysNotLoaded) {
  const FailureCase& c = GetParam();
  fake.getEnvResult = c.getEnvResult;
  fake.getCapabilitiesResult = c.getCapabilitiesResult;
  fake.addCapabilitiesResult = c.addCapabilitiesResult;
  EXPECT_EQ(agentOnLoad_(&fakeVm, nullptr, nullptr), -1);
  EXPECT_EQ(fake.calls, c.calls);
  EXPECT_EQ(isRunning_(nullptr, nullptr), JNI_FALSE);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AgentFailureTest,
    ::testing::Values(
        FailureCase{"NoJvmtiOfThatVersion", JNI_EVERSION, JVMTI_ERROR_NONE, JVMTI_ERROR_NONE, {"GetEnv"}},
        FailureCase{"DetachedThread", JNI_EDETACHED, JVMTI_ERROR_NONE, JVMTI_ERROR_NONE, {"GetEnv"}},
        FailureCase{"CapabilitiesUnreadable", JNI_OK, JVMTI_ERROR_WRONG_PHASE, JVMTI_ERROR_NONE,
                    {"GetEnv", "GetCapabilities"}},
        FailureCase{"CapabilityNotGranted", JNI_OK, JVMTI_ERROR_NONE, JVMTI_ERROR_NOT_AVAILABLE,
                    {"GetEnv", "GetCapabilities", "AddCapabilities"}}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// Loaded only as a native library: not loaded, no environment, and no call
// reaches the virtual machine.
TEST_F(AgentTest, NativeLibraryWithoutAgentAnswersFalseAndZero) {
  EXPECT_EQ(jniOnLoad_(&fakeVm, nullptr), 0x00010004);
  EXPECT_EQ(isRunning_(nullptr, nullptr), JNI_FALSE);
  EXPECT_EQ(cpuTime_(nullptr, nullptr), 0);
  EXPECT_EQ(cpuTimeUnsafe_(nullptr, nullptr), 0);
  EXPECT_TRUE(fake.calls.empty());
}

}  // namespace
