// Loading the network module: finding the shared object, opening it once for
// the whole process and checking that it was built from the same sources.
#include "builtins/network_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "value/exceptions.h"

namespace qv {

namespace {

// The module's file name and its installed folder relative to the installed
// executable's folder; both come from the build.
constexpr const char kModuleFile[] = QV_NETWORK_MODULE_FILE;
constexpr const char kInstalledFolder[] = QV_NETWORK_MODULE_FROM_BIN;

struct LoadedModule {
  const network::Api* api = nullptr;  // null when loading failed
  std::string failure;                // why, when it did
};

// The file to open. The environment variable is read with secure_getenv, so a
// program running with raised privileges never loads a file its caller names.
std::string module_path() {
  if (const char* named = secure_getenv("QVLANG_NETWORK_MODULE"); named && *named) return named;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return kModuleFile;  // left to the dynamic loader's own search
  std::filesystem::path beside = exe.parent_path() / kModuleFile;
  if (std::filesystem::exists(beside, ec)) return beside.string();
  return (exe.parent_path() / kInstalledFolder / kModuleFile).lexically_normal().string();
}

LoadedModule load() {
  const std::string path = module_path();
  LoadedModule m;
  // Lazy binding, as for the libraries the executable links: the module's
  // libraries import thousands of functions a run never calls, and binding
  // them all up front would cost the first network call several million
  // instructions. Missing libraries and symbol versions still fail here.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    m.failure = reason ? reason : path + ": cannot be loaded";
    return m;
  }
  // The handle stays open for the rest of the process: connections and
  // libcurl's global state live in the module until the end.
  using EntryPoint = const network::Api* (*)();
  auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, network::kApiSymbol));
  if (!entry) {
    m.failure = path + ": no entry point " + network::kApiSymbol;
    return m;
  }
  const network::Api* api = entry();
  if (!api || api->version != network::kApiVersion) {
    m.failure = path + ": built from other sources than this interpreter";
    return m;
  }
  m.api = api;
  return m;
}

std::once_flag g_load_once;
LoadedModule g_module;
// Set once loading succeeded; read at exit without taking the once flag.
std::atomic<const network::Api*> g_loaded{nullptr};

}  // namespace

const network::Api& network_module(const char* exception_class) {
  std::call_once(g_load_once, [] {
    g_module = load();
    g_loaded.store(g_module.api, std::memory_order_release);
  });
  if (!g_module.api)
    throw QvlangInnerFunctionException(exception_class,
                                       "Cannot load the network module: " + g_module.failure);
  return *g_module.api;
}

void close_all_connections() {
  // A run that never loaded the module opened no connection.
  if (const network::Api* api = g_loaded.load(std::memory_order_acquire))
    api->close_all_connections();
}

}  // namespace qv
