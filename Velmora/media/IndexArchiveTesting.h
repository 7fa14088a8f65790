// Test access to the index archives: a gate that every background read passes before it starts,
// so a test can hold reads in flight.
#pragma once

using ArchiveReadGate = void (*)();
// Null removes the gate.
void SetArchiveReadGateForTesting(ArchiveReadGate gate);
