// The fault guards install their own SIGSEGV/SIGBUS/SIGFPE/SIGILL handlers: AddressSanitizer must let
// them (it keeps its own as the one faults outside any guard go to). Weak, so that a test host
// defining the same options takes precedence without a clash.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((weak, visibility("default"), used)) const char* __asan_default_options() {
    return "allow_user_segv_handler=1";
}
#endif
