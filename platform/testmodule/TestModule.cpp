// Exports one function for the module loader tests.
extern "C" __attribute__((visibility("default"))) int VelmoraTestAnswer() { return 42; }
