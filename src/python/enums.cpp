// The twelve enumeration classes, one template over the model's tables.
//
// A member object holds its member value; the class attributes and every
// enumeration-valued getter hand out one cached object per member
// (enum_member), while calling the class makes a new, equal object.
#include <string>
#include <string_view>

#include "model/enums.hpp"
#include "python/args.hpp"
#include "python/signature.hpp"
#include "python/to_python.hpp"
#include "python/types.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;

// Python-side texts of an enumeration: its docstring and the message for a
// text that names no member ("{}" is the argument as given).
struct EnumTexts {
  // Besides being the docstring, this text is the source of tp_new's signature, because
  // Signature::parse reads the part before "--" to learn the value parameter.
  const char* doc;
  // tp_new replaces the first "{}" in this text with the argument, so every message below carries
  // one.
  std::string_view invalid;
  bool hyphens = false;  // '-' reads as '_' (SignalCategory)
};

// The static `self` is shared per enumeration type, so each E has exactly one EnumClass object.
// The static CPython callbacks below reach that object's texts through `self`.
template <ModelEnum E>
class EnumClass {
 public:
  // `self` is set before registration, and the callbacks read self->texts_ on every call, so the
  // object must outlive the type. def_.name points into name_, which stays in place because each
  // instance is a namespace-scope constant.
  explicit EnumClass(EnumTexts texts) : texts_(texts) {
    self = this;
    def_.name = name_.c_str();
    def_.doc = texts_.doc;
    def_.basicsize = sizeof(Box<E>);
    def_.dealloc = &dealloc_box<E>;
    def_.slots = {
        {Py_tp_new, reinterpret_cast<void*>(&tp_new)},
        {Py_tp_repr, reinterpret_cast<void*>(&tp_repr)},
        {Py_tp_str, reinterpret_cast<void*>(&tp_str)},
        {Py_nb_int, reinterpret_cast<void*>(&nb_int)},
        {Py_tp_richcompare, reinterpret_cast<void*>(&tp_richcompare)},
    };
    // Attributes are listed in table order, and member_at casts the attribute's index to E. The
    // attribute at index i is therefore the member whose value is i, which holds only if the table
    // lists members by value from 0.
    for (const auto& member : EnumInfo<E>::members) def_.attributes.emplace_back(member.name);
    def_.attribute = &member_at;
    TypeSlot<E>::def = &def_;
    add_registration(Registration{def_.name, &def_});
  }

 private:
  static inline EnumClass* self = nullptr;

  static PyObject* member_at(std::size_t index) { return enum_member(static_cast<E>(index)); }

  // Unicode lower-casing as far as it can reach a member text: ASCII letters,
  // and U+212A KELVIN SIGN, whose lower case is 'k'.  Any other non-ASCII
  // character stays, so it can match no member.
  static std::string normalise(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      char c = in[i];
      // Only ASCII capitals are lowered, byte by byte. With hyphens on, "Foo-Bar" becomes
      // "foo_bar"; any other multi-byte character is copied unchanged.
      if (c >= 'A' && c <= 'Z') {
        out.push_back(static_cast<char>(c - 'A' + 'a'));
      } else if (c == '-' && self->texts_.hyphens) {
        out.push_back('_');
      } else if (in.substr(i, 3) == "\xE2\x84\xAA") {
        out.push_back('k');
        i += 2;
      } else {
        out.push_back(c);
      }
    }
    return out;
  }

  static PyObject* tp_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guard<PyObject*>(nullptr, [&] {
      // The signature is parsed once per enumeration, on the first call.
      static const Signature sig = Signature::parse(EnumInfo<E>::type_name, "__new__", self->texts_.doc);
      Args a(sig);
      match_tuple_dict(sig, args, kwargs, a.slots());
      std::string value = a.get<std::string>(0);
      // The lookup uses the normalised text, but the message shows the original. For example,
      // "ALLOW" finds the member whose text is allow, while "Allowx" is reported as 'Allowx'.
      std::optional<E> member = enum_from_text<E>(normalise(value));
      if (!member) {
        std::string message(self->texts_.invalid);
        message.replace(message.find("{}"), 2, value);
        throw_error(PyExc_ValueError, message);
      }
      // The given type is passed through, so a subclass call builds an instance of that subclass.
      return create_instance(type, *member);
    });
  }

  static PyObject* tp_repr(PyObject* obj) {
    return guard<PyObject*>(nullptr, [&] {
      std::string text(EnumInfo<E>::type_name);
      text += '.';
      // The repr is the type name plus the member's table name, for example "Decision." followed
      // by that name; str() gives text_of instead.
      text += member_of(downcast<E>(obj)).name;
      return str_to_py(text);
    });
  }

  static PyObject* tp_str(PyObject* obj) {
    return guard<PyObject*>(nullptr, [&] { return str_to_py(text_of(downcast<E>(obj))); });
  }

  static PyObject* nb_int(PyObject* obj) {
    return guard<PyObject*>(nullptr, [&] { return to_py(static_cast<long>(downcast<E>(obj))); });
  }

  // Only == and != are answered, so ordering returns NotImplemented and Python raises TypeError
  // for <. When a member is on the right, Python retries with the operands swapped, so only `a` is
  // checked.
  static PyObject* tp_richcompare(PyObject* a, PyObject* b, int op) {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
      if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
      if (!is_instance<E>(a)) Py_RETURN_NOTIMPLEMENTED;
      long mine = static_cast<long>(value_of<E>(a)), theirs;
      if (is_instance<E>(b)) {
        theirs = static_cast<long>(value_of<E>(b));
      } else {
        // A non-member operand is read as an int, so a member whose value is 1 equals 1. A str or
        // an int too large for long sets an ordinary error, which is cleared, giving
        // NotImplemented and in the end False for ==. A KeyboardInterrupt is not cleared:
        // clear_error throws and guard returns nullptr.
        theirs = PyLong_AsLong(b);
        if (theirs == -1 && PyErr_Occurred()) {
          clear_error();
          Py_RETURN_NOTIMPLEMENTED;
        }
      }
      return Py_NewRef((mine == theirs) == (op == Py_EQ) ? Py_True : Py_False);
    });
  }

  std::string name_{EnumInfo<E>::type_name};
  EnumTexts texts_;
  TypeDef def_;
};

const EnumClass<Decision> kDecision({
    "Decision(value)\n--\n\nPolicy evaluation decision.",
    "Invalid decision: '{}'. Must be 'allow', 'deny', or 'escalate'",
});
const EnumClass<Mode> kMode({
    "Mode(value)\n--\n\nPolicy engine evaluation mode.",
    "Invalid mode: '{}'. Must be 'monitor', 'govern', or 'steer'",
});
const EnumClass<ActorType> kActorType({
    "ActorType(value)\n--\n\nActor type in the trajectory.",
    "Invalid actor type: '{}'. Must be 'human', 'agent', 'system', or 'policy'",
});
const EnumClass<FileOpType> kFileOpType({
    "FileOpType(value)\n--\n\nFile operation type.",
    "Invalid file op type: '{}'. Must be 'read', 'write', 'edit', or 'delete'",
});
const EnumClass<PromptRole> kPromptRole({
    "PromptRole(value)\n--\n\nPrompt role.",
    "Invalid prompt role: '{}'. Must be 'user', 'system', or 'assistant'",
});
const EnumClass<TrajectoryStatus> kTrajectoryStatus({
    "TrajectoryStatus(value)\n--\n\nTrajectory lifecycle status.",
    "Invalid trajectory status: '{}'. Must be 'pending', 'running', 'completed', 'failed', "
    "'terminated', or 'suspended'",
});
const EnumClass<SignalFocus> kSignalFocus({
    "SignalFocus(value)\n--\n\nWhether a signal relates to the environment, the agent, or governance.",
    "Invalid SignalFocus: '{}'. Must be 'environment', 'agent', or 'governance'",
});
// SignalCategory alone sets hyphens, so "a-b" reads as "a_b".
const EnumClass<SignalCategory> kSignalCategory({
    "SignalCategory(value)\n--\n\nSignal category taxonomy from the AISI Tables 2-3.",
    "Invalid SignalCategory: '{}'",
    true,
});
const EnumClass<SignalSeverity> kSignalSeverity({
    "SignalSeverity(value)\n--\n\nSeverity of a detected signal.",
    "Invalid SignalSeverity: '{}'. Must be 'info', 'low', 'medium', 'high', or 'critical'",
});
const EnumClass<MessageType> kMessageType({
    "MessageType(value)\n--\n\nStructural message type of a trajectory event.",
    "Invalid MessageType: '{}'",
});
const EnumClass<AgentIntent> kAgentIntent({
    "AgentIntent(value)\n--\n\nInferred intent or purpose of a trajectory event.",
    "Invalid AgentIntent: '{}'",
});
const EnumClass<TranscriptOutcome> kTranscriptOutcome({
    "TranscriptOutcome(value)\n--\n\nOutcome assessment of a trajectory transcript.",
    "Invalid TranscriptOutcome: '{}'",
});

}  // namespace
}  // namespace vhc::py
