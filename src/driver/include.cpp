// The include builtin: another script file run at the level of the call, on
// the same runtime state, through the driver's run of a script.
#include "driver/include.h"

#include <filesystem>
#include <system_error>

#include "driver/driver.h"
#include "interp/state.h"
#include "value/exception_classes.h"
#include "value/exceptions.h"

namespace qv {

namespace {

// Runs another script file here, on the same runtime state, at the level of
// the call: only allowed outside functions (the builtin itself runs one level
// above its caller).
// include runs at the top level of the main script or of an included file
// (the level seen here is one above the caller's), never inside a function
// body. A file that is already being included (directly or through a cycle)
// is refused instead of recursing without end.
Mixed qv_include(const Mixed& args) {
  RuntimeState& st = state();
  const int top_level = st.includes.empty() ? 1 : st.includes.back().level + 1;
  if (st.func_lv > top_level)
    throw QvlangInnerFunctionException(exception_class::kSyntaxError, "cannot call include() in function.");
  const std::string path = arg(args, 0).text();
  std::error_code error;
  std::string canonical = std::filesystem::weakly_canonical(path, error).string();
  if (error) canonical = path;
  for (const RuntimeState::ActiveInclude& active : st.includes)
    if (active.path == canonical)
      throw QvlangInnerFunctionException(exception_class::kImport,
                                         "include() cycle: " + path + " is already being included");
  st.includes.push_back({canonical, st.func_lv});
  struct Pop {
    RuntimeState& st;
    ~Pop() { st.includes.pop_back(); }
  } pop{st};
  return Mixed(run_script(2, ArgTable{{0, path}}));
}

}  // namespace

const BuiltinTable& include_builtins() {
  static const BuiltinTable table = {{"include", qv_include}};
  return table;
}

}  // namespace qv
