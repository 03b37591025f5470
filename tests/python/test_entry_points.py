import gc
import threading
import weakref

import pytest


def test_faults_raise_the_panic_exception(hooks, panic_type):
    assert issubclass(panic_type, BaseException) and not issubclass(panic_type, Exception)
    with pytest.raises(BaseException) as info:
        hooks.fault("it broke")
    assert type(info.value) is panic_type
    assert info.value.args == ("it broke",)
    try:
        hooks.fault("x")
    except Exception:  # noqa: BLE001
        pytest.fail("the panic exception must not be an Exception")
    except BaseException:
        pass


def test_panic_from_python_code_is_resumed_as_a_new_fault(hooks, panic_type, capfd):
    class Reraise:
        def __str__(self):
            hooks.fault("inner fault")

    with pytest.raises(BaseException) as info:
        hooks.json_text(Reraise())
    assert type(info.value) is panic_type and info.value.args == ("inner fault",)
    assert "Python stack trace below:" in capfd.readouterr().err


class Tracked:
    pass


def test_references_dropped_without_the_lock_are_released_at_the_next_entry(hooks):
    obj = Tracked()
    ref = weakref.ref(obj)
    hooks.drop_on_thread(obj)
    del obj
    gc.collect()
    assert ref() is not None  # the worker's reference is still queued
    hooks.quoted("any entry drains the queue")
    assert ref() is None


def test_threads_share_cached_members(vhc, hooks):
    seen = []

    def read():
        seen.append(hooks.Sample("n", vhc.Decision("deny")).decision)

    threads = [threading.Thread(target=read) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(m is vhc.Decision.DENY for m in seen)
