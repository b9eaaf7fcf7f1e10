// The exported entry points.
#include "runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sodium.h>

#include "functions.h"
#include "session.h"
#include "velto_crypto_ffi.h"

namespace velto::ffi {

void WorkerPool::submit(std::function<void()> job) {
  std::lock_guard life(m_lifecycle);
  {
    std::lock_guard g(m_mutex);
    m_jobs.push_back(std::move(job));
    if (m_threads.empty()) m_stopping = false;
  }
  if (m_threads.empty()) {
    for (unsigned i = 0; i < m_size; ++i) m_threads.emplace_back([this] { run(); });
  }
  m_cv.notify_one();
}

void WorkerPool::stop() {
  std::lock_guard life(m_lifecycle);
  {
    std::lock_guard g(m_mutex);
    m_stopping = true;
  }
  m_cv.notify_all();
  for (auto& t : m_threads) t.join();
  m_threads.clear();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock g(m_mutex);
      m_cv.wait(g, [&] { return m_stopping || !m_jobs.empty(); });
      if (m_jobs.empty()) return;  // stopping, and nothing left to do
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();
  }
}

WorkerPool& workerPool() {
  // libsodium chooses its fastest implementations (and readies its random source) in
  // sodium_init(); until someone in the process calls it, every function runs the
  // portable code. The library does not count on its host having done so.
  static const bool sodiumReady = sodium_init() >= 0;
  (void)sodiumReady;
  static WorkerPool pool(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
  return pool;
}

namespace {

std::atomic<VeltoPostFn> g_post{nullptr};
std::atomic<void*> g_hostData{nullptr};

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using ArgBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

bool returnsOwnedSession(int32_t id) {
  return id == VELTO_FN_SESSION_CREATE || id == VELTO_FN_SESSION_CREATE_FROM_IDENTITY ||
         id == VELTO_FN_SESSION_IMPORT_STATE;
}

void post(int32_t id, int64_t port, const Bytes& reply) {
  VeltoPostFn fn = g_post.load();
  const bool delivered = fn && fn(port, reply.data(), int32_t(reply.size()));
  // A session handed out in an undelivered reply has no owner: release it.
  if (!delivered && returnsOwnedSession(id) && reply.size() >= 9 && reply[0] == VELTO_REPLY_SUCCESS) {
    uint64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw |= uint64_t(reply[1 + i]) << (8 * i);
    SessionObject::release(reinterpret_cast<void*>(static_cast<uintptr_t>(raw)));
  }
}

void shutdownLibrary(void*) { workerPool().stop(); }

}  // namespace
}  // namespace velto::ffi

using namespace velto::ffi;

extern "C" {

VELTO_FFI_EXPORT void velto_ffi_dispatch(int32_t function_id, int64_t port, uint8_t* buf, int32_t capacity,
                                         int32_t len) {
  ArgBuffer args(buf);
  if (function_id == VELTO_FN_RELEASE_BUFFER) return;
  try {
    if (len < 0 || len > capacity || (len > 0 && !buf)) {
      Writer w;
      w.u8(VELTO_REPLY_ERROR).u32(0);
      Bytes reply = std::move(w.data());
      workerPool().submit([port, function_id, reply = std::move(reply)] { post(function_id, port, reply); });
      return;
    }
    // std::function needs a copyable callable: hand the buffer over as a
    // shared pointer.
    std::shared_ptr<uint8_t> shared(args.release(), FreeDeleter{});
    workerPool().submit([function_id, port, shared, len] {
      Bytes reply;
      try {
        reply = callToReply(function_id, ByteView(shared.get(), size_t(len)));
      } catch (...) {
        static const uint8_t kPanic[] = {VELTO_REPLY_PANIC, 4, 0, 0, 0, 'f', 'a', 'i', 'l'};
        reply.assign(std::begin(kPanic), std::end(kPanic));
      }
      post(function_id, port, reply);
    });
  } catch (...) {
    // Could not even queue the call (out of memory): answer on this thread.
    try {
      post(function_id, port, panicReply("could not queue the call"));
    } catch (...) {
    }
  }
}

VELTO_FFI_EXPORT uint8_t* velto_ffi_buffer_alloc(int32_t capacity) {
  if (capacity < 0) return nullptr;
  return static_cast<uint8_t*>(std::malloc(capacity ? size_t(capacity) : 1));
}

VELTO_FFI_EXPORT uint8_t* velto_ffi_buffer_resize(uint8_t* buf, int32_t old_capacity, int32_t new_capacity) {
  (void)old_capacity;
  if (new_capacity < 0) return nullptr;
  return static_cast<uint8_t*>(std::realloc(buf, new_capacity ? size_t(new_capacity) : 1));
}

VELTO_FFI_EXPORT int32_t velto_ffi_content_hash(void) { return VELTO_CRYPTO_FFI_CONTENT_HASH; }

VELTO_FFI_EXPORT void velto_ffi_register_poster(VeltoPostFn post) { g_post.store(post); }

VELTO_FFI_EXPORT intptr_t velto_ffi_init_host_api(void* host_data) {
  g_hostData.store(host_data);
  return 0;
}

VELTO_FFI_EXPORT VeltoShutdownFn velto_ffi_shutdown_callback(void) { return &shutdownLibrary; }

VELTO_FFI_EXPORT void velto_ffi_session_retain(void* session) { SessionObject::retain(session); }

VELTO_FFI_EXPORT void velto_ffi_session_release(void* session) { SessionObject::release(session); }

}  // extern "C"
