"""The event envelope as pydantic v2 models: the same JSON shape as
Event.to_json (agent cards as one-key objects, the payload as category/payload
and type/data), the same required fields, enumerations as literals, the
timestamp as a datetime.  The baseline of bench_events.py."""
from __future__ import annotations

from datetime import datetime
from typing import Annotated, Any, Literal, Optional, Union

from pydantic import BaseModel, Field


class Parameter(BaseModel):
    name: str
    description: str
    type: str


class SourceCode(BaseModel):
    language: str
    code: str


class Tool(BaseModel):
    id: Optional[str] = None
    name: str
    description: str
    parameters: list[Parameter]
    parameters_json_schema: Optional[str] = None
    response: Optional[str] = None
    response_json_schema: Optional[str] = None
    source: Optional[SourceCode] = None


class ReActSubAgentDescriptor(BaseModel):
    name: str
    parent_path: list[str] = []
    description: str = ""
    model: Optional[str] = None
    collaboration_mode: str = ""
    owned_tool_names: list[str] = []


class ReActAgentCard(BaseModel):
    model: Optional[str] = None
    system_instruction: str = ""
    tools: list[Tool] = []
    sub_agents: list[ReActSubAgentDescriptor] = []


class AgentCardMetadata(BaseModel):
    schema_version: str
    hook_version: str


class CodingAgentCardCapabilities(BaseModel):
    tools: list[Tool] = []
    hook_commands: list[str] = []
    slash_commands: list[str] = []
    named_agents: list[str] = []
    skills: list[str] = []


class CodingAgentCardAsset(BaseModel):
    scope: str
    kind: str
    name: str
    path: str
    content_sha256: str
    content_media_type: Optional[str] = None
    content: Optional[str] = None
    content_size_bytes: Optional[int] = None
    content_truncated: bool = False


class CodingAgentCardSettingsSnapshot(BaseModel):
    scope: str
    path: str
    content_sha256: str
    allow_permissions: list[str] = []
    deny_permissions: list[str] = []
    hook_commands: list[str] = []
    mcp_servers: dict[str, Any] = {}


class CodingAgentCard(BaseModel):
    metadata: AgentCardMetadata
    model: Optional[str] = None
    workspace_root: str
    execution_mode: str
    system_instruction: str = ""
    capabilities: CodingAgentCardCapabilities
    assets: list[CodingAgentCardAsset] = []
    settings: list[CodingAgentCardSettingsSnapshot] = []
    normalized_context: dict[str, str] = {}


class ReActCard(BaseModel):
    ReActAgentCard: ReActAgentCard


class CodingCard(BaseModel):
    CodingAgentCard: CodingAgentCard


class Agent(BaseModel):
    id: str
    provider: str
    platform: str = ""
    card: Union[ReActCard, CodingCard]


# ------------------------------------------------------------------ payloads

class ToolCall(BaseModel):
    call_id: str
    tool: str
    arguments: Any


class ShellCommand(BaseModel):
    call_id: str
    command: str
    working_dir: Optional[str] = None


class WebFetch(BaseModel):
    call_id: str
    url: str
    prompt: str


class FileOperation(BaseModel):
    call_id: str
    operation: Literal["Read", "Write", "Edit", "Delete"]
    path: str
    content: Optional[str] = None
    old_content: Optional[str] = None


class Prompt(BaseModel):
    content: str
    role: Literal["User", "System", "Assistant"]


class Thought(BaseModel):
    thought: str


class ToolOutput(BaseModel):
    call_id: str
    success: bool
    output: Any
    error: Optional[str] = None


class ShellCommandOutput(BaseModel):
    call_id: str
    exit_code: int
    stdout: str
    stderr: str


class WebFetchOutput(BaseModel):
    call_id: str
    url: str
    code: int
    result: str


class FileOperationResult(BaseModel):
    call_id: str
    success: bool
    content: Optional[str] = None
    error: Optional[str] = None


class Started(BaseModel):
    agent: Agent
    task: Optional[str] = None


class Completed(BaseModel):
    summary: Optional[str] = None


class Failed(BaseModel):
    reason: str


class Terminated(BaseModel):
    reason: str
    terminated_by: str


class Suspended(BaseModel):
    reason: str


class Resumed(BaseModel):
    resumed_by: str


class PolicyMetadata(BaseModel):
    policy_id: Optional[str] = None
    description: Optional[str] = None
    escalate: bool = False
    escalate_arg: Optional[str] = None
    metadata: dict[str, str] = {}


class SignatureGuardrailMatch(BaseModel):
    rule: str
    namespace: Optional[str] = None
    metadata: dict[str, str] = {}


class SignatureGuardrailResult(BaseModel):
    triggered: bool
    severity: Optional[str] = None
    categories: list[str] = []
    matches: list[SignatureGuardrailMatch] = []


class IfcGuardrailResult(BaseModel):
    label: str
    fallback_reason: Optional[str] = None
    available: Optional[bool] = None
    explanation: Optional[str] = None


class SemanticGuardrailFinding(BaseModel):
    rubric_id: str
    category: str
    explanation: Optional[str] = None


class SemanticGuardrailResult(BaseModel):
    categories: list[str] = []
    available: bool
    findings: list[SemanticGuardrailFinding] = []
    unavailable_rubrics: list[str] = []


class GuardrailResults(BaseModel):
    signature: Optional[SignatureGuardrailResult] = None
    ifc: Optional[IfcGuardrailResult] = None
    semantic: Optional[SemanticGuardrailResult] = None


class Steering(BaseModel):
    instructions: list[str]
    explanation: str


class PolicyProvenance(BaseModel):
    name: str
    labels: dict[str, str] = {}


class PolicySetProvenance(BaseModel):
    name: str
    version: Optional[int] = None
    revision: Optional[str] = None
    digest: Optional[str] = None
    labels: dict[str, str] = {}
    policies: list[PolicyProvenance] = []


class Adjudicated(BaseModel):
    decision: Literal["Allow", "Deny", "Escalate"]
    mode: Literal["monitor", "govern", "steer"] = "monitor"
    reason: Optional[str] = None
    metadata: list[PolicyMetadata] = []
    guardrails: Optional[GuardrailResults] = None
    steering: Optional[Steering] = None
    policy_sources: list[PolicySetProvenance] = []


class Signal(BaseModel):
    focus: str
    category: str
    severity: str
    description: str
    evidence_indices: list[int] = []


class EventScanResult(BaseModel):
    explanation: str
    message_type: str
    intent: str
    description: str
    key_entities: list[str] = []
    is_side_effecting: bool = False
    signals: list[Signal] = []
    confidence: Optional[float]
    embedding: Optional[list[Optional[float]]] = None


class TranscriptPhase(BaseModel):
    name: str
    description: str
    event_indices: list[int] = []


class TranscriptDigest(BaseModel):
    trajectory_id: str
    title: str
    summary: str
    interim: bool = False
    phases: list[TranscriptPhase] = []
    files_modified: list[str] = []
    tools_used: list[str] = []
    total_events: int
    side_effecting_count: int


class TranscriptScanResult(BaseModel):
    explanation: str
    outcome: str
    outcome_description: str
    aggregate_severity: str
    signals: list[Signal] = []
    adjudication_summary: str
    behavioral_notes: list[str] = []
    confidence: Optional[float]


class MessageScan(BaseModel):
    source_event_id: str
    result: EventScanResult


class DigestScan(BaseModel):
    source_event_id: str
    result: TranscriptDigest


class TranscriptScan(BaseModel):
    source_event_id: str
    result: TranscriptScanResult


class ScannedMessage(BaseModel):
    scan_type: Literal["Message"]
    data: MessageScan


class ScannedDigest(BaseModel):
    scan_type: Literal["TranscriptDigest"]
    data: DigestScan


class ScannedTranscript(BaseModel):
    scan_type: Literal["TranscriptScan"]
    data: TranscriptScan


Scanned = Annotated[Union[ScannedMessage, ScannedDigest, ScannedTranscript], Field(discriminator="scan_type")]


class Snapshot(BaseModel):
    snapshot_id: str
    working_dir: Optional[str] = None
    open_files: list[str]
    git_branch: Optional[str] = None
    variables: dict[str, Any]


# ------------------------------------------------- the two-level payload union

def _tagged(name: str, data: Any) -> type[BaseModel]:
    return type(name, (BaseModel,), {"__annotations__": {"type": Literal[name], "data": data}})


def _union(*models: type[BaseModel]) -> Any:
    return Annotated[Union[models], Field(discriminator="type")]


ActionPayload = _union(*(_tagged(m.__name__, m) for m in (ToolCall, ShellCommand, WebFetch, FileOperation)))
ObservationPayload = _union(*(_tagged(m.__name__, m) for m in (
    Prompt, Thought, ToolOutput, ShellCommandOutput, WebFetchOutput, FileOperationResult)))
ControlPayload = _union(*(_tagged(m.__name__, m) for m in (
    Started, Completed, Failed, Terminated, Suspended, Resumed, Adjudicated)), _tagged("Scanned", Scanned))
StatePayload = _union(_tagged("Snapshot", Snapshot))


class ActionEvent(BaseModel):
    category: Literal["Action"]
    payload: ActionPayload


class ObservationEvent(BaseModel):
    category: Literal["Observation"]
    payload: ObservationPayload


class ControlEvent(BaseModel):
    category: Literal["Control"]
    payload: ControlPayload


class StateEvent(BaseModel):
    category: Literal["State"]
    payload: StatePayload


TrajectoryEvent = Annotated[Union[ActionEvent, ObservationEvent, ControlEvent, StateEvent],
                            Field(discriminator="category")]


class Actor(BaseModel):
    id: str
    actor_type: Literal["Human", "Agent", "System", "Policy"]


class Causality(BaseModel):
    correlation_id: str
    causation_id: Optional[str] = None
    parent_id: Optional[str] = None


class ExecutionAttribution(BaseModel):
    agent_name: str
    agent_path: list[str] = []


class Event(BaseModel):
    event_id: str
    trajectory_id: str
    agent: Agent
    timestamp: datetime
    event: TrajectoryEvent
    actor: Actor
    causality: Causality
    provider_call_id: Optional[str] = None
    execution: Optional[ExecutionAttribution] = None
