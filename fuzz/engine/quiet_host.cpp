// The engine's messages are expected on hostile input; this host keeps them off the fuzzer's
// output.
extern "C" __attribute__((visibility("default"))) void KestrelonHostMessageBox(const char*,
                                                                               const char*) {}
