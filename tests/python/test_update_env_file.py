"""update_env_file: the user env file rewritten in place, atomically."""

import os
import signal
import stat
import subprocess
import sys
import time

import pytest

import vantrel_harness_client as vhc


@pytest.fixture
def env_dir(tmp_path, monkeypatch):
    """The user env file lives in tmp_path/cfg (not created yet)."""
    for name in ("VANTREL_HOME_DIR",):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("VANTREL_USER_CONFIG_DIR", str(tmp_path / "cfg"))
    return tmp_path / "cfg"


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def test_new_file_in_missing_directories(env_dir):
    path = vhc.update_env_file({"A": "1"})
    assert path == str(env_dir / "env")
    assert (env_dir / "env").read_bytes() == b"A=1\n"
    assert mode(path) == 0o600


def test_edits_keep_comments_blank_lines_and_order(env_dir):
    env_dir.mkdir()
    (env_dir / "env").write_bytes(
        b"# top\r\n\r\nexport A=1\r\nB = 2 # note\r\n#C=old\r\nD=4\r\nB=again")
    os.chmod(env_dir / "env", 0o644)
    vhc.update_env_file(updates={"B": "two", "D": None, "C": "3", "E": None, "F": "a b"})
    assert (env_dir / "env").read_bytes() == (
        b"# top\n\nexport A=1\nB=two\n#C=old\nB=two\nC=3\nF=a b\n")
    assert mode(env_dir / "env") == 0o600


@pytest.mark.parametrize("before, after", [
    (b"A=1\n# note\r", b"A=1\n# note\r\n"),
    (b"A=1\nB=2\r", b"A=1\nB=2\r\n"),
    (b"# note\r\r\nA=1\r", b"# note\r\nA=1\r\n"),
])
def test_only_a_carriage_return_before_a_line_feed_ends_a_line(env_dir, before, after):
    env_dir.mkdir()
    (env_dir / "env").write_bytes(before)
    vhc.update_env_file({})
    assert (env_dir / "env").read_bytes() == after


def test_values_that_need_quotes_are_quoted(env_dir):
    vhc.update_env_file({"P": ' p$a"s\\s # ', "Q": ""})
    assert (env_dir / "env").read_text() == 'P=" p\\$a\\"s\\\\s # "\nQ=\n'


def test_one_level_of_relative_symlink(tmp_path, monkeypatch):
    monkeypatch.setenv("VANTREL_USER_CONFIG_DIR", str(tmp_path / "home"))
    (tmp_path / "real").mkdir()
    (tmp_path / "real" / "env").write_text("A=1\n")
    (tmp_path / "home").mkdir()
    os.symlink("../real/env", tmp_path / "home" / "env")
    assert vhc.update_env_file({"A": "2"}) == str(tmp_path / "home" / ".." / "real" / "env")
    assert os.path.islink(tmp_path / "home" / "env")
    assert (tmp_path / "real" / "env").read_text() == "A=2\n"


def test_home_dir_location(tmp_path, monkeypatch):
    monkeypatch.delenv("VANTREL_USER_CONFIG_DIR", raising=False)
    monkeypatch.setenv("VANTREL_HOME_DIR", str(tmp_path))
    assert vhc.update_env_file({}) == str(tmp_path / ".vantrel" / "env")
    assert (tmp_path / ".vantrel" / "env").read_text() == "\n"


def test_os_errors(env_dir, tmp_path):
    (env_dir / "env").mkdir(parents=True)
    with pytest.raises(OSError) as info:
        vhc.update_env_file({"A": "1"})
    assert info.value.args == (f"Failed to read {env_dir / 'env'}: Is a directory (os error 21)",)


@pytest.mark.parametrize("updates, exc, text", [
    ([], TypeError, "argument 'updates': 'list' object is not an instance of 'dict'"),
    ({1: "a"}, TypeError, "argument 'updates': 'int' object is not an instance of 'str'"),
    ({"A": 1}, TypeError, "argument 'updates': 'int' object is not an instance of 'str'"),
    ({"A": "ok", "": "x"}, ValueError, 'Invalid env file key "": '),
    ({"A B": "x"}, ValueError, 'Invalid env file key "A B": '),
    ({"A=B": None}, ValueError, 'Invalid env file key "A=B": '),
    ({"#A": "x"}, ValueError, 'Invalid env file key "#A": '),
    ({"A\x85": "x"}, ValueError, 'Invalid env file key "A\\u{85}": '),
    ({"A": "1\n2"}, ValueError, 'Invalid env file value for key "A": a value must not hold NUL, CR or LF'),
    ({"A": "1\r"}, ValueError, "Invalid env file value for key"),
    ({"A": "1\x00"}, ValueError, "Invalid env file value for key"),
])
def test_refusals_leave_the_file_untouched(env_dir, updates, exc, text):
    env_dir.mkdir()
    (env_dir / "env").write_bytes(b"A=1\r\n")
    with pytest.raises(exc) as info:
        vhc.update_env_file(updates)
    assert str(info.value).startswith(text)
    assert (env_dir / "env").read_bytes() == b"A=1\r\n"
    assert os.listdir(env_dir) == ["env"]


WRITER = """
import sys, vantrel_harness_client as vhc
big = "x" * 300000
sys.stdout.write("ready\\n"); sys.stdout.flush()
while True:
    vhc.update_env_file({"A": big})
    vhc.update_env_file({"A": "small"})
"""


def test_killed_writer_never_leaves_a_partial_file(env_dir):
    env = dict(os.environ, VANTREL_USER_CONFIG_DIR=str(env_dir))
    whole = {b"A=small\n", b"A=" + b"x" * 300000 + b"\n"}
    for delay in (0.0, 0.003, 0.01, 0.03, 0.1):
        proc = subprocess.Popen([sys.executable, "-c", WRITER], env=env, stdout=subprocess.PIPE)
        try:
            assert proc.stdout.readline() == b"ready\n"
            time.sleep(delay)
        finally:
            proc.send_signal(signal.SIGKILL)
            proc.wait(timeout=30)
            proc.stdout.close()
        if (env_dir / "env").exists():
            assert (env_dir / "env").read_bytes() in whole


def test_signature_and_doc():
    assert vhc.update_env_file.__text_signature__ == "(updates)"
    assert vhc.update_env_file.__doc__.startswith(
        "Update environment variables in `~/.vantrel/env` with atomic writes.\n")
