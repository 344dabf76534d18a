// A DLL that the tests of the library search load: one function to find.
extern "C" __declspec(dllexport) int nw_probe_answer() { return 42; }
