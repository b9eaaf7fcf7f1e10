// The shared library as the program sees it: loaded at run time, nine entry
// points, replies posted from worker threads.
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "test_util.h"

using namespace velto_test;

namespace {

struct Api {
  void* lib = nullptr;
  decltype(&velto_ffi_dispatch) dispatch;
  decltype(&velto_ffi_buffer_alloc) alloc;
  decltype(&velto_ffi_buffer_resize) resize;
  decltype(&velto_ffi_content_hash) contentHash;
  decltype(&velto_ffi_register_poster) registerPoster;
  decltype(&velto_ffi_init_host_api) initHostApi;
  decltype(&velto_ffi_shutdown_callback) shutdownCallback;
  decltype(&velto_ffi_session_retain) retain;
  decltype(&velto_ffi_session_release) release;
};

// Replies by port, as the host's posting function receives them.
std::mutex g_mutex;
std::condition_variable g_cv;
std::map<int64_t, std::vector<Bytes>> g_replies;

bool collect(int64_t port, const uint8_t* data, int32_t len) {
  std::lock_guard g(g_mutex);
  g_replies[port].emplace_back(data, data + len);
  g_cv.notify_all();
  return true;
}

class SharedLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    api.lib = dlopen(VELTO_FFI_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(api.lib, nullptr) << dlerror();
    auto sym = [](const char* name) {
      void* p = dlsym(api.lib, name);
      EXPECT_NE(p, nullptr) << name;
      return p;
    };
    api.dispatch = reinterpret_cast<decltype(api.dispatch)>(sym("velto_ffi_dispatch"));
    api.alloc = reinterpret_cast<decltype(api.alloc)>(sym("velto_ffi_buffer_alloc"));
    api.resize = reinterpret_cast<decltype(api.resize)>(sym("velto_ffi_buffer_resize"));
    api.contentHash = reinterpret_cast<decltype(api.contentHash)>(sym("velto_ffi_content_hash"));
    api.registerPoster = reinterpret_cast<decltype(api.registerPoster)>(sym("velto_ffi_register_poster"));
    api.initHostApi = reinterpret_cast<decltype(api.initHostApi)>(sym("velto_ffi_init_host_api"));
    api.shutdownCallback =
        reinterpret_cast<decltype(api.shutdownCallback)>(sym("velto_ffi_shutdown_callback"));
    api.retain = reinterpret_cast<decltype(api.retain)>(sym("velto_ffi_session_retain"));
    api.release = reinterpret_cast<decltype(api.release)>(sym("velto_ffi_session_release"));
    api.registerPoster(&collect);
    ASSERT_EQ(api.initHostApi(nullptr), 0);
  }
  static void TearDownTestSuite() {
    if (api.lib) {
      api.shutdownCallback()(nullptr);
      dlclose(api.lib);
    }
  }

  // Sends a call the way the bridge does: grow from 8 bytes, then hand over.
  void send(int32_t id, int64_t port, const Bytes& args) {
    int32_t cap = 8;
    uint8_t* buf = api.alloc(cap);
    ASSERT_NE(buf, nullptr);
    if (int32_t(args.size()) > cap) {
      const int32_t next = std::max<int32_t>(cap * 2, int32_t(args.size()));
      buf = api.resize(buf, cap, next);
      ASSERT_NE(buf, nullptr);
      cap = next;
    }
    if (!args.empty()) std::memcpy(buf, args.data(), args.size());
    api.dispatch(id, port, buf, cap, int32_t(args.size()));
  }

  Reply await(int64_t port) {
    std::unique_lock g(g_mutex);
    EXPECT_TRUE(g_cv.wait_for(g, std::chrono::seconds(30), [&] { return !g_replies[port].empty(); })) << port;
    if (g_replies[port].empty()) return Reply{{VELTO_REPLY_PANIC}};
    return Reply{g_replies[port].front()};
  }

  size_t repliesOn(int64_t port) {
    std::lock_guard g(g_mutex);
    return g_replies[port].size();
  }

  static Api api;
};
Api SharedLibrary::api;

TEST_F(SharedLibrary, ContentHashIsTheSharedConstant) {
  EXPECT_EQ(api.contentHash(), VELTO_CRYPTO_FFI_CONTENT_HASH);
}

TEST_F(SharedLibrary, ManyOutstandingCallsEachGetOneReply) {
  const Bytes key(32, 1);
  constexpr int kCalls = 64;
  for (int i = 0; i < kCalls; ++i) {
    Bytes nonce(12, uint8_t(i));
    Bytes plain(size_t(i * 31), uint8_t(i));
    send(VELTO_FN_AEAD_SEAL, 1000 + i, Writer().bytes(key).bytes(nonce).bytes(plain).data());
  }
  for (int i = 0; i < kCalls; ++i) {
    Reply r = await(1000 + i);
    ASSERT_TRUE(r.ok()) << i;
    Bytes ct = r.bytes();
    EXPECT_EQ(ct.size(), size_t(i * 31) + 16);
    send(VELTO_FN_AEAD_OPEN, 2000 + i, Writer().bytes(key).bytes(Bytes(12, uint8_t(i))).bytes(ct).data());
  }
  for (int i = 0; i < kCalls; ++i) {
    Reply r = await(2000 + i);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.bytes(), Bytes(size_t(i * 31), uint8_t(i)));
  }
  api.shutdownCallback()(nullptr);  // drains and joins
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(repliesOn(1000 + i), 1u);
    EXPECT_EQ(repliesOn(2000 + i), 1u);
  }
}

TEST_F(SharedLibrary, BadCallsAnswerWithoutCrashing) {
  // Data length beyond the capacity.
  uint8_t* buf = api.alloc(4);
  api.dispatch(VELTO_FN_WALLET_KECCAK256, 3001, buf, 4, 5);
  EXPECT_EQ(await(3001).errorIndex(), 0);
  // A function id the library does not have.
  send(99, 3002, {});
  EXPECT_EQ(await(3002).action(), VELTO_REPLY_PANIC);
  // Truncated arguments.
  send(VELTO_FN_SIGN, 3003, fromHex("40000000aa"));
  EXPECT_EQ(await(3003).errorIndex(), VELTO_CRYPTO_ERROR_BAD_INPUT);
  // Id 0 only frees the buffer.
  send(VELTO_FN_RELEASE_BUFFER, 3004, Bytes(5, 1));
  api.shutdownCallback()(nullptr);
  EXPECT_EQ(repliesOn(3004), 0u);
  // Calls after shutdown start the workers again.
  send(VELTO_FN_GENERATE_MEDIA_NONCE, 3005, {});
  EXPECT_EQ(await(3005).bytes().size(), 12u);
  EXPECT_EQ(api.alloc(-1), nullptr);
}

TEST_F(SharedLibrary, SessionHandlesCrossTheBoundary) {
  send(VELTO_FN_SESSION_CREATE, 4001, Writer().text("alice").u32(1).data());
  Reply created = await(4001);
  ASSERT_TRUE(created.ok());
  const uint64_t h = created.handle();
  void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(h));
  // The same handle in two outstanding calls: two counts, both released.
  for (int64_t port : {4002, 4003}) {
    api.retain(p);
    send(VELTO_FN_SESSION_REGISTRATION_ID, port, Writer().u64(h).data());
  }
  const uint32_t a = await(4002).u32(), b = await(4003).u32();
  EXPECT_EQ(a, b);
  api.retain(p);
  send(VELTO_FN_SESSION_EXPORT_STATE, 4004, Writer().u64(h).data());
  EXPECT_TRUE(await(4004).ok());
  api.release(p);
  // Gone now: the library refuses the pointer instead of using it.
  send(VELTO_FN_SESSION_REGISTRATION_ID, 4005, Writer().u64(h).data());
  EXPECT_EQ(await(4005).errorIndex(), VELTO_SESSION_ERROR_BAD_INPUT);
}

}  // namespace
