"""Quickstart: import the module and show what it offers."""
import vantrel_harness_client as vhc

print("vantrel_harness_client exports:", ", ".join(vhc.__all__) or "(nothing yet)")
