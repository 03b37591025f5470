// The agent-lifecycle control payloads: Started, Completed, Failed,
// Terminated, Suspended and Resumed.  (Adjudicated and Scanned, the other two
// control payloads, have files of their own.)
#include <optional>
#include <string>

#include "model/controls.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;

// The agent is copied before `task` is looked at; if `task` is refused the
// copy goes with the unwinding.
Started make_started(Args& a) {
  Agent agent = a.get<Agent>(0);
  return Started{std::move(agent), a.get<std::optional<std::string>>(1)};
}

// Started is the only class in this file that passes Assets::Strip, so its to_dict leaves out the
// inline asset content its agent may carry. The other five classes keep the default Assets::Keep,
// and each from_dict reads whatever data it is given.
const Class<Started> kStarted({
    .name = "Started",
    .doc = "Started(agent, *, task=None)\n--\n\nAgent started.",
    .make = make_started,
    .repr = [](const Started& s) { return repr::fill("Started(agent_id={})", {repr::quoted(s.agent.id)}); },
    .getters = {field<&Started::agent>("agent"), field<&Started::task>("task")},
    .methods = {to_dict<Started, Assets::Strip>(), from_dict<Started>()},
});

const Class<Completed> kCompleted({
    .name = "Completed",
    .doc = "Completed(*, summary=None)\n--\n\nAgent completed successfully.",
    .make = [](Args& a) { return Completed{a.get<std::optional<std::string>>(0)}; },
    .repr = [](const Completed& c) {
      // A missing summary gives the bare text "Completed()", so Completed() and
      // Completed(summary=None) print the same; only a present summary is passed through
      // repr::quoted into the text.
      return c.summary ? repr::fill("Completed(summary={})", {repr::quoted(*c.summary)}) : std::string("Completed()");
    },
    .getters = {field<&Completed::summary>("summary")},
    .methods = {to_dict<Completed>(), from_dict<Completed>()},
});

const Class<Failed> kFailed({
    .name = "Failed",
    .doc = "Failed(reason)\n--\n\nAgent failed.",
    .make = [](Args& a) { return Failed{a.get<std::string>(0)}; },
    .repr = [](const Failed& f) { return repr::fill("Failed(reason={})", {repr::quoted(f.reason)}); },
    .getters = {field<&Failed::reason>("reason")},
    .methods = {to_dict<Failed>(), from_dict<Failed>()},
});

// This follows the same pattern as make_started. The reason is taken into a local before
// terminated_by is converted, so a refused reason is reported before terminated_by is ever looked
// at.
Terminated make_terminated(Args& a) {
  std::string reason = a.get<std::string>(0);
  return Terminated{std::move(reason), a.get<std::string>(1)};
}

const Class<Terminated> kTerminated({
    .name = "Terminated",
    .doc = "Terminated(reason, terminated_by)\n--\n\nAgent terminated externally.",
    .make = make_terminated,
    .repr = [](const Terminated& t) {
      // Both fields are always shown, each quoted, in the order reason then terminated_by, which
      // is the constructor's positional order.
      return repr::fill("Terminated(reason={}, terminated_by={})", {repr::quoted(t.reason), repr::quoted(t.terminated_by)});
    },
    .getters = {field<&Terminated::reason>("reason"), field<&Terminated::terminated_by>("terminated_by")},
    .methods = {to_dict<Terminated>(), from_dict<Terminated>()},
});

// Suspended, Failed and Resumed each hold one required string read from slot 0. Resumed's field
// names who resumed the agent rather than a reason.
const Class<Suspended> kSuspended({
    .name = "Suspended",
    .doc = "Suspended(reason)\n--\n\nAgent suspended.",
    .make = [](Args& a) { return Suspended{a.get<std::string>(0)}; },
    .repr = [](const Suspended& s) { return repr::fill("Suspended(reason={})", {repr::quoted(s.reason)}); },
    .getters = {field<&Suspended::reason>("reason")},
    .methods = {to_dict<Suspended>(), from_dict<Suspended>()},
});

const Class<Resumed> kResumed({
    .name = "Resumed",
    .doc = "Resumed(resumed_by)\n--\n\nAgent resumed.",
    .make = [](Args& a) { return Resumed{a.get<std::string>(0)}; },
    .repr = [](const Resumed& r) { return repr::fill("Resumed(resumed_by={})", {repr::quoted(r.resumed_by)}); },
    .getters = {field<&Resumed::resumed_by>("resumed_by")},
    .methods = {to_dict<Resumed>(), from_dict<Resumed>()},
});

}  // namespace
}  // namespace vhc::py
