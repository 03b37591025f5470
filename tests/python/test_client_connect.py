"""HarnessClient: the constructor, connect and connect_default, their
configuration and every failure text.

Whatever loads the configuration runs in a fresh interpreter with an
environment of its own: loading copies env-file variables into the process
environment, where no test may leave them.
"""

import ast
import json

import pytest

import vantrel_harness_client as vhc
from client_support import (child_env, echo, envelope, harness_server, metadata_server, run, run_python,  # noqa: F401
                            server)

HarnessClient = vhc.HarnessClient

NO_TOKEN = ("No token provided and VANTREL_API_TOKEN not set "
            "(checked VANTREL_API_TOKEN, VANTREL_TOKEN, and ~/.vantrel/env)")
NO_CONFIGURED_TOKEN = "VANTREL_API_TOKEN not set (checked VANTREL_API_TOKEN and ~/.vantrel/env)"
MALFORMED = "A=1\nB C\n"
MALFORMED_TEXT = "Error parsing line: 'B C', error at line index: 2"


def test_surface():
    assert HarnessClient.__text_signature__ == "(endpoint=None, token=None)"
    assert HarnessClient.__doc__.startswith("gRPC client for the Vantrel Harness Service.\n")
    signatures = {name: getattr(HarnessClient, name).__text_signature__
                  for name in ("connect", "connect_default", "adjudicate", "adjudicates", "__enter__", "__exit__")}
    assert signatures == {"connect": "(endpoint, token)", "connect_default": "()", "adjudicate": "($self, event)",
                          "adjudicates": "($self, events)", "__enter__": "($self)",
                          "__exit__": "($self, _exc_type, _exc_val, _exc_tb)"}
    assert HarnessClient.__module__ == "builtins"
    assert vhc.__all__.index("update_env_file") == vhc.__all__.index("HarnessClient") + 1


def test_docstring_example_imports_what_it_uses_and_runs(server, capsys):
    _, fence, rest = HarnessClient.__doc__.partition("\n```python\n")
    code, closing, _ = rest.partition("\n```")
    assert fence and closing, "no fenced Python example"
    module, _, names = code.splitlines()[0].partition(" import ")
    assert module == "from vantrel_harness_client"
    assert {"Agent", "Event", "HarnessClient", "ToolCall"} <= {n.strip() for n in names.split(",")}
    # Run as written, pointed at the local service instead of its placeholder.
    placeholder = "http://127.0.0.1:50051"
    assert placeholder in code
    example = compile(code.replace(placeholder, server), "<example>", "exec", flags=ast.PyCF_ALLOW_TOP_LEVEL_AWAIT)
    run(eval(example, {}))
    assert capsys.readouterr().out == "allow\n"


def test_connected_client(server):
    client = HarnessClient(server, "tok")
    assert repr(client) == str(client) == "HarnessClient(mode='grpc')"
    other = HarnessClient(endpoint=server, token="tok")
    assert client != other and client == client and hash(client) != hash(other)
    seen = run(echo(client, envelope()))
    assert seen["metadata"]["authorization"] == "Bearer tok"
    assert "x-api-key" not in seen["metadata"]


def test_connect_resolves_to_a_new_client(server):
    async def main():
        future = HarnessClient.connect(server, token="tok")
        client = await future
        assert type(client) is HarnessClient and await future is client
        return await echo(client, envelope())
    assert run(main())["metadata"]["authorization"] == "Bearer tok"


@pytest.mark.parametrize("args, kwargs, text", [
    ((5,), {}, "argument 'endpoint': 'int' object is not an instance of 'str'"),
    ((None, b"t"), {}, "argument 'token': 'bytes' object is not an instance of 'str'"),
    ((), {"token": 1.5}, "argument 'token': 'float' object is not an instance of 'str'"),
    (("a", "b", "c"), {}, None),
    ((), {"url": "x"}, None),
])
def test_constructor_argument_errors(args, kwargs, text, tmp_path, monkeypatch):
    # A malformed env file: an argument error must come before any loading.
    monkeypatch.setenv("VANTREL_USER_CONFIG_DIR", str(tmp_path))
    (tmp_path / "env").write_text(MALFORMED)
    with pytest.raises(TypeError) as info:
        HarnessClient(*args, **kwargs)
    if text:
        assert str(info.value) == text


@pytest.mark.parametrize("args, text", [
    (("e",), "missing 1 required positional argument: 'token'"),
    (("e", None), "argument 'token': 'None' is not an instance of 'str'"),
    ((5, "t"), "argument 'endpoint': 'int' object is not an instance of 'str'"),
])
def test_connect_argument_errors(args, text):
    # Raised at call time, before the loop is looked up.
    with pytest.raises(TypeError) as info:
        HarnessClient.connect(*args)
    assert str(info.value).endswith(text)


def test_awaitable_members_need_a_running_loop():
    for call in (lambda: HarnessClient.connect("http://127.0.0.1:9", "t"), HarnessClient.connect_default):
        with pytest.raises(RuntimeError, match="no running event loop"):
            call()


def fill(value, values):
    """`value` with every "{name}" of `values` replaced, inside lists and dicts too."""
    if isinstance(value, str):
        for name, text in values.items():
            value = value.replace("{" + name + "}", str(text))
        return value
    if isinstance(value, (list, tuple)):
        return type(value)(fill(v, values) for v in value)
    if isinstance(value, dict):
        return {k: fill(v, values) for k, v in value.items()}
    return value


def refused_port():
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


CONNECT_FAILURES = [
    # endpoint, token, the text after "Failed to connect: "
    ("", "t", "transport setup failed: Invalid endpoint URL '': empty string"),
    ("http://127.0.0.1:{refused}", "t",
     "transport setup failed: Failed to connect to 'http://127.0.0.1:{refused}': transport error: "
     "tcp connect error: Connection refused (os error 111)"),
    ("127.0.0.1:{refused}", "t", "invalid URL, scheme is missing"),
    ("HTTPS://127.0.0.1:{port}", "t", "Connecting to HTTPS without TLS enabled"),
    ("{server}", "t\n", "authentication setup failed: Auth interceptor setup failed: code: 'Internal error', "
     "message: \"Invalid bearer token value\""),
]


@pytest.mark.parametrize("endpoint, token, detail", CONNECT_FAILURES)
@pytest.mark.parametrize("how", ["constructor", "connect"])
def test_connect_failures(how, endpoint, token, detail, server):
    values = {"refused": refused_port(), "server": server, "port": server.rsplit(":", 1)[1]}
    endpoint, detail = fill(endpoint, values), fill(detail, values)

    async def via_connect():
        return await HarnessClient.connect(endpoint, token)

    with pytest.raises(RuntimeError) as info:
        HarnessClient(endpoint, token) if how == "constructor" else run(via_connect())
    text = str(info.value)
    assert text.startswith("Failed to connect: ")
    assert detail in text
    if detail.startswith(("transport", "authentication")):
        assert text == "Failed to connect: " + detail


# ------------------------------------------------------------------ configuration

CHILD = r"""
import asyncio, json, os, sys
import vantrel_harness_client as vhc
from client_support import echo, envelope

spec = json.loads(os.environ.pop("CHILD_SPEC"))

async def main():
    if spec["how"] == "default":
        client = await vhc.HarnessClient.connect_default()
    else:
        client = vhc.HarnessClient(*spec["args"])
    return (await echo(client, envelope()))["metadata"]

try:
    metadata = asyncio.run(main())
    print(json.dumps({"metadata": {k: metadata.get(k) for k in ("authorization", "x-api-key")}}))
except Exception as exc:
    print(json.dumps({"error": [type(exc).__name__, str(exc)]}))
"""


def configured(tmp_path, how, args=(), env_file=None, **variables):
    """Connects in a fresh interpreter whose user env file is tmp_path/cfg/env."""
    (tmp_path / "cfg").mkdir(exist_ok=True)
    if env_file is not None:
        (tmp_path / "cfg" / "env").write_text(env_file)
    env = child_env(tmp_path, VANTREL_USER_CONFIG_DIR=str(tmp_path / "cfg"),
                    CHILD_SPEC=json.dumps({"how": how, "args": list(args)}), **variables)
    done = run_python(CHILD, env)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


def bearer(token):
    return {"metadata": {"authorization": "Bearer " + token, "x-api-key": None}}


def failed(text):
    return {"error": ["RuntimeError", text]}


@pytest.mark.parametrize("args, env_file, variables, outcome", [
    # Both given: nothing is read, a malformed env file included.
    (("{server}", "arg"), MALFORMED, {"VANTREL_API_TOKEN": "env"}, bearer("arg")),
    # One missing: the whole configuration is loaded.
    ((None, "arg"), MALFORMED, {}, failed("Failed to load config: " + MALFORMED_TEXT)),
    (("{server}",), None, {}, failed(NO_TOKEN)),
    (("{server}",), "VANTREL_API_TOKEN=  \n", {}, failed(NO_TOKEN)),
    ((), "VANTREL_API_TOKEN=file\nVANTREL_HARNESS_ENDPOINT={server}\n", {}, bearer("file")),
    ((None, "arg"), "VANTREL_API_TOKEN=file\n", {"VANTREL_HARNESS_ENDPOINT": "{server}"}, bearer("arg")),
    (("{server}",), "VANTREL_API_TOKEN=file\n", {"VANTREL_API_TOKEN": " env "}, bearer(" env ")),
    # The constructor authenticates with the API token alone.
    ((), None, {"VANTREL_API_TOKEN": "env", "VANTREL_IAP_TOKEN": "iap", "VANTREL_HARNESS_ENDPOINT": "{server}"},
     bearer("env")),
    # A configured endpoint without a scheme gets "https://"; an argument is used as given.
    ((), None, {"VANTREL_API_TOKEN": "t", "VANTREL_HARNESS_ENDPOINT": "127.0.0.1:{refused}"},
     failed("Failed to connect: transport setup failed: Failed to connect to 'https://127.0.0.1:{refused}': "
            "transport error: tcp connect error: Connection refused (os error 111)")),
    # An empty endpoint argument counts as given.
    (("", "t"), MALFORMED, {}, failed("Failed to connect: transport setup failed: Invalid endpoint URL '': empty string")),
    # The managed credential branch fails on this platform.
    ((None, None), None, {"VANTREL_CREDENTIAL_SOURCE": "WINDOWS_DPAPI", "VANTREL_WINDOWS_MANAGED_CONFIG_DIR": "{tmp}"},
     failed("Failed to load config: VANTREL_CREDENTIAL_SOURCE=windows_dpapi is configured but "
            "{tmp}/credentials/runtime-api-token.dpapi is missing")),
])
def test_constructor_configuration(args, env_file, variables, outcome, tmp_path, server):
    values = {"server": server, "refused": refused_port(), "tmp": tmp_path}
    got = configured(tmp_path, "constructor", fill(args, values), fill(env_file, values), **fill(variables, values))
    assert got == fill(outcome, values)


@pytest.mark.parametrize("env_file, variables, outcome", [
    ("VANTREL_API_TOKEN=file\nVANTREL_HARNESS_ENDPOINT={server}\n", {}, bearer("file")),
    # Only connect_default uses the IAP token: it goes as bearer, the API token as API key.
    (None, {"VANTREL_API_TOKEN": "env", "VANTREL_IAP_TOKEN": "iap", "VANTREL_HARNESS_ENDPOINT": "{server}"},
     {"metadata": {"authorization": "Bearer iap", "x-api-key": "env"}}),
    # The configuration error's text alone, without a prefix.
    (MALFORMED, {}, failed(MALFORMED_TEXT)),
    (None, {"VANTREL_HARNESS_ENDPOINT": "{server}"}, failed(NO_CONFIGURED_TOKEN)),
    (None, {"VANTREL_API_TOKEN": "t", "VANTREL_HARNESS_ENDPOINT": "http://127.0.0.1:{refused}"},
     failed("Failed to connect: transport setup failed: Failed to connect to 'http://127.0.0.1:{refused}': "
            "transport error: tcp connect error: Connection refused (os error 111)")),
])
def test_connect_default(env_file, variables, outcome, tmp_path, server):
    values = {"server": server, "refused": refused_port()}
    got = configured(tmp_path, "default", (), fill(env_file, values), **fill(variables, values))
    assert got == fill(outcome, values)


def test_cloud_run_identity_token(tmp_path, server):
    """An endpoint naming ".run.app" sends an identity token for itself as
    bearer and the API token as API key; only connect_default's IAP token
    takes precedence."""
    endpoint = server + "/svc.run.app"
    with metadata_server() as host:
        got = configured(tmp_path, "constructor", (endpoint, "tok"), GCE_METADATA_HOST=host)
        assert got == {"metadata": {"authorization": f"Bearer md:1:{endpoint}", "x-api-key": "tok"}}
    # Nothing answers now: no token, no client.
    got = configured(tmp_path, "constructor", (endpoint, "tok"))
    assert got["error"][1].startswith(
        "Failed to connect: authentication setup failed: Cloud Run auth setup failed: "
        "code: 'The service is currently unavailable', message: \"Failed to fetch Cloud Run identity token: ")
    got = configured(tmp_path, "default", (), VANTREL_HARNESS_ENDPOINT=endpoint, VANTREL_API_TOKEN="tok",
                     VANTREL_IAP_TOKEN="iap")
    assert got == {"metadata": {"authorization": "Bearer iap", "x-api-key": "tok"}}


def test_tls(tmp_path):
    """"https://" gets TLS, trusting the certificates the environment names."""
    with harness_server("--tls", str(tmp_path / "tls")) as plain:
        endpoint = plain.replace("http://", "https://")
        got = configured(tmp_path, "constructor", (endpoint, "tok"), SSL_CERT_FILE=str(tmp_path / "tls" / "ca.pem"))
        assert got == bearer("tok")
        (tmp_path / "empty.pem").write_text("")
        got = configured(tmp_path, "constructor", (endpoint, "tok"), SSL_CERT_FILE=str(tmp_path / "empty.pem"))
        assert got == failed(f"Failed to connect: transport setup failed: Failed to configure TLS for '{endpoint}': "
                             "transport error")
