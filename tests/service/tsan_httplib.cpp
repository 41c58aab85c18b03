// Linked into the tests that serve over httplib on several threads.
#if defined(__SANITIZE_THREAD__)
// Debian's cpp-httplib is a prebuilt, uninstrumented library: the sanitizer sees the
// std::regex statics it builds once on first use, but not the guard that orders them, and
// reports a race inside it that is not there.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libcpp-httplib.so\n";
}
#endif
