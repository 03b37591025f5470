"""Shared fixtures for the Python tests."""
import pytest

import vantrel_harness_client


@pytest.fixture(scope="session")
def vhc():
    return vantrel_harness_client


@pytest.fixture(scope="session")
def hooks():
    """The module's private test hooks and sample classes."""
    return vantrel_harness_client._testing


@pytest.fixture(scope="session")
def panic_type():
    """The class of the panic exception, caught from a deliberate fault."""
    try:
        vantrel_harness_client._testing.fault("probe")
    except BaseException as exc:  # noqa: BLE001 - that is the point
        return type(exc)
    raise AssertionError("fault() did not raise")
