import vantrel_harness_client as vhc


def test_module_imports_with_all():
    assert isinstance(vhc.__all__, list)
    assert len(vhc.__all__) == len(set(vhc.__all__))
    for name in vhc.__all__:
        assert hasattr(vhc, name)
