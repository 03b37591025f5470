// The binding kit: everything a class or function file of the module needs.
//
// HOW TO ADD A VALUE CLASS (src/python/<area>.cpp; no shared file to edit)
//
//   1. The model struct lives in src/model/ (plain, copyable, operator==) with
//      its json::Schema, so json::Codec<T> reads and writes it.
//   2. Declare the class with one static object; the module body registers it
//      in its fixed place in __all__ (module.cpp holds the name table):
//
//        model::Thought make_thought(py::Args& a) { return {a.get<std::string>(0)}; }
//        std::string thought_repr(const model::Thought& t) {
//          return py::repr::fill("Thought(thought={})", {py::repr::truncated(t.thought, 50)});
//        }
//        const py::Class<model::Thought> kThought({
//            .name = "Thought",
//            .doc = "Thought(thought)\n--\n\nInternal reasoning (no side effects).",
//            .make = make_thought,                        // omit: cannot be instantiated
//            .repr = thought_repr,
//            .getters = {py::field<&model::Thought::thought>("thought")},
//            .methods = {py::to_dict<model::Thought>(), py::from_dict<model::Thought>()},
//        });
//
//   - Arguments are matched against the text signature in .doc (names,
//     defaults "=None"/"=False"/"=...", keyword-only after "*"); a.get<T>(i)
//     converts parameter i by the C++ type asked for (args.hpp lists the
//     kinds: std::optional for "=None", std::vector for lists, a model struct
//     or enumeration for class-valued parameters, json::Value for JSON);
//     a.get_or_empty<T>(i) for a "=None" list, map or text that defaults empty.
//   - Getters: py::field<&T::member>("name") returns a copy of the field
//     (enumerations give the shared cached member); py::getter<&fn>("name", doc)
//     for computed ones.  Results convert by type (to_python.hpp).
//   - Methods: py::method<&fn>(name, doc) with fn(const T&[, py::Args&]);
//     py::static_method<&fn>(name, doc) with fn([py::Args&]); fn returns any
//     convertible value (a model struct becomes a new object of its class).
//   - to_dict<T, py::Assets::Strip>() strips inline asset content.
//   - .equality = false gives identity comparison and hashing.
//   - Errors: throw json::DecodeError (ValueError), vhc::Fault (the panic
//     exception), or py::throw_error(PyExc_X, text); see errors.hpp.
//   - The sample classes in testing.cpp use every piece.
//
// A module function: const py::Function k = py::function<&fn>(name, doc);
// with fn() or fn(py::Args&); its name must be in module.cpp's table.
//
// Other pieces: py::Self<T> as a method's first parameter also gives the
// Python object (__enter__ returning self); py::is_instance<T>(obj) and
// py::downcast<T>(obj) test objects against a class; py::wrap(T) makes a new
// object of T's class; extract_sequence_argument / extract_env_updates_argument
// (args.hpp) for the client and the env file; py::GilRelease around a
// blocking wait (call PyErr_CheckSignals after each slice); py::Ref for owned
// references, which may be dropped on any thread (ref.hpp).
#pragma once

#include "python/args.hpp"
#include "python/dict.hpp"
#include "python/errors.hpp"
#include "python/json_convert.hpp"
#include "python/methods.hpp"
#include "python/repr.hpp"
#include "python/to_python.hpp"
#include "python/types.hpp"
#include "python/value_class.hpp"
