// Actor, Causality and ExecutionAttribution: the attribution parts of an
// event envelope.
#include <optional>
#include <string>
#include <vector>

#include "model/actor.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;

// Slot 0 is the id and slot 1 the actor type. A left-out slot yields T{} through Args::get: an
// empty id, or the zero-valued ActorType.
Actor make_actor(Args& a) {
  std::string id = a.get<std::string>(0);
  return Actor{std::move(id), a.get<ActorType>(1)};
}

// One template serves the four static constructors human, agent, system and policy. Each instance
// fixes the actor type at compile time and takes only the id.
template <ActorType T>
Actor actor_of(Args& a) {
  return Actor{a.get<std::string>(0), T};
}

// Python class for Actor: construction goes through make_actor, and the static methods are
// instances of actor_of, one per ActorType.
const Class<Actor> kActor({
    .name = "Actor",
    .doc = "Actor(id, actor_type)\n--\n\nWho triggered the event.",
    .make = make_actor,
    .repr = [](const Actor& x) {
      return repr::fill("Actor(id={}, actor_type={})", {repr::quoted(x.id), repr::member(x.actor_type)});
    },
    .getters = {field<&Actor::id>("id"), field<&Actor::actor_type>("actor_type")},
    .methods =
        {
            to_dict<Actor>(),
            static_method<&actor_of<ActorType::Human>>("human", "human(id)\n--\n\nCreate a human actor."),
            static_method<&actor_of<ActorType::Agent>>("agent", "agent(id)\n--\n\nCreate an agent actor."),
            static_method<&actor_of<ActorType::System>>("system", "system(id)\n--\n\nCreate a system actor."),
            static_method<&actor_of<ActorType::Policy>>("policy", "policy(id)\n--\n\nCreate a policy actor."),
            from_dict<Actor>(),
        },
});

// All three ids are optional. A correlation_id that is None or left out keeps the one
// Causality::generate() made. causation_id and parent_id are assigned as given, so when omitted
// they end up empty, replacing whatever generate() set.
Causality make_causality(Args& a) {
  auto correlation_id = a.get<std::optional<std::string>>(0);
  auto causation_id = a.get<std::optional<std::string>>(1);
  auto parent_id = a.get<std::optional<std::string>>(2);
  // The fresh chain is made, random bytes and all, even when the caller's
  // correlation id replaces its own.
  Causality c = Causality::generate();
  if (correlation_id) c.correlation_id = std::move(*correlation_id);
  c.causation_id = std::move(causation_id);
  c.parent_id = std::move(parent_id);
  return c;
}

// The repr shows only correlation_id; causation_id and parent_id are reachable through their
// getters alone.
const Class<Causality> kCausality({
    .name = "Causality",
    .doc = "Causality(*, correlation_id=None, causation_id=None, parent_id=None)\n--\n\nEvent causation chain.",
    .make = make_causality,
    .repr = [](const Causality& c) { return repr::fill("Causality(correlation_id={})", {repr::quoted(c.correlation_id)}); },
    .getters = {field<&Causality::correlation_id>("correlation_id"), field<&Causality::causation_id>("causation_id"),
                field<&Causality::parent_id>("parent_id")},
    .methods = {to_dict<Causality>(), from_dict<Causality>()},
});

// An agent_path of None or left out becomes an empty vector, so the stored path is never absent.
// For example, ExecutionAttribution(agent_name="a") holds agent_path [].
ExecutionAttribution make_execution(Args& a) {
  std::string name = a.get<std::string>(0);
  auto path = a.get<std::optional<std::vector<std::string>>>(1);
  return ExecutionAttribution{std::move(name), path ? std::move(*path) : std::vector<std::string>{}};
}

const Class<ExecutionAttribution> kExecutionAttribution({
    .name = "ExecutionAttribution",
    .doc = "ExecutionAttribution(*, agent_name, agent_path=None)\n--\n\n"
           "Observational identity of the child agent executing an event.",
    .make = make_execution,
    .repr = [](const ExecutionAttribution& e) {
      // agent_path is shown through repr::string_list, listing the texts rather than a count.
      return repr::fill("ExecutionAttribution(agent_name={}, agent_path={})",
                        {repr::quoted(e.agent_name), repr::string_list(e.agent_path)});
    },
    .getters = {field<&ExecutionAttribution::agent_name>("agent_name"),
                field<&ExecutionAttribution::agent_path>("agent_path")},
    .methods = {to_dict<ExecutionAttribution>(), from_dict<ExecutionAttribution>()},
});

}  // namespace
}  // namespace vhc::py
