// The entry points of a translated expression (eval, number, truth,
// append_text, run, peek, and the expression as a whole statement) must do
// the same work: the specialised nodes read operands as numbers or truths,
// change variables in place and skip building values, and each such shortcut
// has to give what eval gives. Every case below is one expression run through
// every entry point from the same starting variables, with the answer
// variable read and unread, at the top level and inside a call; the value each entry point reports, the
// variables and `$?` after it, and the exception it raises (class, message,
// position) must agree with eval's.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "driver/builtin_set.h"
#include "front/tokenizer.h"
#include "interp/classes.h"
#include "interp/compile.h"
#include "interp/interpreter.h"
#include "interp/op_kernel.h"
#include "interp/state.h"
#include "parser/parser.h"
#include "value/exceptions.h"

using namespace qv;

namespace {

// The starting variables: operands of every kind, zero divisors among them.
// @bump changes a global and yields 5: an operand whose evaluation changes
// what another operand reads.
constexpr const char* kSetup = R"(
$n: 7
$z: 0
$f: 2.5
$m: -3
$s: "12"
$t: "abc"
$u: "3 apples"
$e: ""
$y: true
$o: false
$a: [1, 2, 3]
$k: ["x" => 1, "y" => "two"]
@bump:
    $$n: $$n + 1
    return 5
)";

// A value with its kind, exactly (numbers to the last digit).
std::string describe(const Mixed& v) {
  switch (v.tag()) {
    case 'n': {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", v.number());
      return buf;
    }
    case 's': return "\"" + std::string(v.stored_text()) + "\"";
    case 'b': return v.truth() ? "true" : "false";
    default: break;
  }
  std::string out = "[";
  for (const Entry& e : v.items()) out += e.key + ":" + describe(e.value) + " ";
  return out + "]";
}

Mixed parse(const std::string& source) { return parse_script(tokenize(source)); }

// What one entry point did.
struct Outcome {
  std::string value;    // what it reported, as eval's value would show it
  std::string effects;  // the variables and $? afterwards
  std::string error;    // the exception it raised, or ""
};

class EntryPoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    register_builtins();
    register_exception_classes();
    state().func_lv = 0;
    compile_stmt(parse(kSetup))->exec();
    start_ = new Mixed(state().global_vars);
  }
  static void TearDownTestSuite() { delete start_; }

  // Where an expression runs: whether any code reads $?, and whether it
  // runs inside a call (then every starting variable is a local as well,
  // and the globals stay reachable as $$name).
  struct Where {
    bool answer_read;
    bool in_call;
  };

  static void reset(Where where) {
    RuntimeState& st = state();
    st.global_vars = *start_;
    st.answer_var = Mixed("before");
    st.func_lv = where.in_call ? 1 : 0;
    g_answer_read.store(where.answer_read);
    if (where.in_call)
      for (const Entry& e : start_->items()) st.local_vars.set(intern_variable(e.key), e.value);
  }

  static std::string effects() {
    RuntimeState& st = state();
    std::string locals;
    if (st.func_lv > 0) {
      locals = " locals:";
      for (const Entry& e : start_->items())
        if (const Mixed* v = st.local_vars.find(intern_variable(e.key))) locals += e.key + "=" + describe(*v) + " ";
      if (const Mixed* v = st.local_vars.find(intern_variable("$new"))) locals += "$new=" + describe(*v);
    }
    return describe(Mixed(st.global_vars)) + locals + " $?=" + describe(st.answer_var);
  }

  // Runs `step` from the starting variables; `step` returns the value it
  // reports (already described).
  static Outcome observe(Where where, const std::function<std::string()>& step) {
    LocalTable::Frame frame(state().local_vars);  // the locals go when it ends
    reset(where);
    Outcome out;
    try {
      out.value = step();
    } catch (const QuelvarException& x) {
      const Mixed& props = x.object().get("properties");
      out.error = x.object().get("class").to_string() + ": " + props.get("$msg").to_string() + " at " +
                  props.get("$line").to_string() + ":" + props.get("$column").to_string();
    } catch (const BareTextException& x) {
      out.error = "bare: " + x.text;
    } catch (const InternalException& x) {
      out.error = "internal: " + x.message;
    } catch (...) {
      out.error = "another kind of exception";
    }
    out.effects = effects();
    state().func_lv = 0;
    return out;
  }

  // Every entry point of the expression `source` against eval's.
  static void check(const std::string& source) {
    SCOPED_TRACE(source);
    const Mixed root = parse(source);
    const Mixed& statement = root.get("body").get("0");
    const ExprPtr expr = compile_expr(statement);
    const StmtPtr stmt = compile_stmt(statement);
    for (Where where : {Where{false, false}, Where{true, false}, Where{false, true}, Where{true, true}}) {
      SCOPED_TRACE(std::string(where.answer_read ? "$? read" : "$? unread") +
                   (where.in_call ? ", in a call" : ", at the top level"));
      Mixed value;
      const Outcome reference = observe(where, [&] {
        value = expr->eval();
        return describe(value);
      });
      // What each entry point reports is compared with the same view of
      // eval's value.
      struct Entry {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
      };
      std::string text;
      append_text(text, value);
      const std::vector<Entry> entries = {
          {"number", [&] { return describe(Mixed(expr->number())); }, describe(Mixed(value.number()))},
          {"truth", [&] { return describe(Mixed(expr->truth())); }, describe(Mixed(value.truth()))},
          {"append_text",
           [&] {
             std::string out = "<";
             expr->append_text(out);
             return out;
           },
           "<" + text},
          {"run",
           [&] {
             expr->run();
             return std::string();
           },
           ""},
          {"peek",
           [&] {
             // nullptr leaves eval all the work.
             const Mixed* v = expr->peek();
             return v ? describe(*v) : describe(expr->eval());
           },
           describe(value)},
      };
      for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const Outcome got = observe(where, e.run);
        EXPECT_EQ(got.error, reference.error);
        if (reference.error.empty()) {
          EXPECT_EQ(got.value, e.expected);
        }
        EXPECT_EQ(got.effects, reference.effects);
      }
      // As a whole statement its value goes to $? (when anything reads it).
      SCOPED_TRACE("statement");
      const Outcome got = observe(where, [&] {
        stmt->exec();
        return std::string();
      });
      EXPECT_EQ(got.error, reference.error);
      if (reference.error.empty()) {
        const Outcome expected = observe(where, [&] {
          const Mixed after = expr->eval();
          if (where.answer_read) state().answer_var = after;
          return std::string();
        });
        EXPECT_EQ(got.effects, expected.effects);
      }
    }
  }

  static Mixed* start_;
};
Mixed* EntryPoints::start_ = nullptr;

// Operands of each kind, and operands that are not plain reads: a literal,
// a nested operation and a call that changes $n.
const std::vector<std::string> kOperands = {"$n", "$z", "$f", "$m", "$s", "$t", "$u", "$e",
                                            "$y", "$o", "$a", "3", "0", "\"4\"", "($n + 1)", "(@bump)"};

TEST_F(EntryPoints, BinaryOperators) {
  for (const char* op : {"+", "-", "*", "/", "%", "**", "<", "<=", ">", ">=", "!=", "=", "==", "&&", "||", "."})
    for (const std::string& l : kOperands)
      for (const std::string& r : kOperands) check(l + " " + op + " " + r);
}

TEST_F(EntryPoints, UnaryOperators) {
  for (const std::string& v : kOperands) {
    check("-" + v);
    check("!" + v);
  }
  for (const char* target : {"$n", "$f", "$s", "$t", "$y", "$a", "$k[\"x\"]", "$$n", "$?", "$new"}) {
    check(std::string(target) + "++");
    check(std::string(target) + "--");
  }
}

// `:` and the compound forms through every kind of target (`[]:` appends;
// the compound forms do not take it).
TEST_F(EntryPoints, Assignments) {
  const std::vector<std::string> targets = {"$n", "$s", "$t", "$y", "$a", "$k[\"x\"]", "$k[\"new\"][\"deep\"]",
                                            "$$n", "$?", "$new", "$n[0]"};
  const std::vector<std::string> values = {"$n", "$z", "$s", "$t", "$y", "$a", "2", "0", "\"x\"", "($n * 2)", "(@bump)"};
  for (const std::string& t : targets)
    for (const char* op : {":", "+:", "-:", "*:", "/:", "%:", ".:"})
      for (const std::string& r : values) check(t + op + " " + r);
  for (const std::string& r : values) {
    check("$a[]: " + r);
    check("$k[\"x\"][]: " + r);
  }
  check("$a: [1, $n, \"x\" => $s]");
}

// Reads that can be done in place: indexes, nested indexes, globals, $?.
TEST_F(EntryPoints, Reads) {
  for (const char* source :
       {"$n", "$s", "$a", "$?", "$$n", "3", "\"x\"", "true", "$a[1]", "$a[$s]", "$a[\"1\"]", "$a[9]", "$k[\"y\"]",
        "$k[$t]", "$t[0]", "$a[(@bump) - 4]", "[1, $n, \"k\" => $s]", "$missing", "$n . $s . $a", "$n + $m * $f",
        "($n > 3 ? $s :: $t)", "(@bump) + $n", "$n + (@bump)", "$n = (@bump)", "$n . (@bump)", "$a[$n - 6] + 1"})
    check(source);
}

}  // namespace
