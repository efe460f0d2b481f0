#pragma once
// How a window reaches the windows around it: one struct of calls per form (its `calls`),
// each a std::function that only the program's wiring (app/ProgramForms.cpp) binds. A form
// skips a call left unbound, so it can be built and tested alone; the wiring's test lists
// every struct's calls (every()) and finds none unbound.

#include <cstddef>
#include <functional>
#include <tuple>
#include <utility>

namespace kqt {

// One call of a form's calls: its name and whether it is bound. It has no default, so an
// every() that names fewer calls than its array holds does not compile.
class TFormCall {
 public:
  template <class Signature>
  TFormCall(const char* callName, const std::function<Signature>& call)
      : name(callName), bound(static_cast<bool>(call)) {}

  const char* name;
  bool bound;
};

// True when Calls::every() names as many calls as the struct holds: a call added to the
// struct but not to every() makes the struct larger than the list.
template <class Calls>
constexpr bool listsEveryCall = sizeof(Calls) == std::tuple_size_v<decltype(std::declval<const Calls&>().every())> *
                                                     sizeof(std::function<void()>);

}  // namespace kqt
