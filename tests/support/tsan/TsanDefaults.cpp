// Default thread-sanitizer options of every test program of a thread-sanitizer build (linked in
// by corvane_tests only there). Qt, GLib and the C++ runtime are not instrumented: of their work
// the checker sees only the allocator and memory-copy calls they make, never the futex locks and
// semaphores that order those calls (Qt Gui splits image conversion and scaling over its own
// thread pool and waits for it; the pool's queue and GLib's per-thread caches hand blocks between
// threads under their own locks), so those calls alone give reports without a frame of ours.
// The memory those calls touch is left alone; every access of our own code stays checked, and
// every pthread lock and thread start the libraries make is still followed.
// QProcess starts a program by forking the (many-threaded) test program; the checker would end
// that child when a thread starts in it before its exec. The child only runs up to its exec and
// shares no memory with the test afterwards, so it is let through (die_after_fork=0).
// TSAN_OPTIONS (with tests/support/tsan-qt.supp) is read after these defaults.
extern "C" __attribute__((visibility("default"), used)) const char *__tsan_default_options()
{
    return "ignore_noninstrumented_modules=1:die_after_fork=0";
}
