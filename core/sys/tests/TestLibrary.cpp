// A library for the dynamic-loading tests: it has one known entry.
extern "C" __attribute__((visibility("default"))) int vxTestLibraryAnswer() {
    return 42;
}
