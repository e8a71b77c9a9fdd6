// Defaults for the sanitizer build, read by the sanitizer runtimes at start.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ASAN 1
#endif

#ifdef CORVANE_ASAN
extern "C" {
// The programs finalise the interpreter and leave with _exit, so the leak check never runs
// for them; the test binaries keep one interpreter for the whole process and never finalise
// it, so what it still holds when they return is no leak. A huge allocation must fail as it does without the
// sanitizer (Python turns it into MemoryError) instead of aborting the process.
const char* __asan_default_options() {
    return "detect_leaks=0:allocator_may_return_null=1";
}
const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}
#endif
