/* Preloaded into the sanitizer run: dlclose does nothing, so the drivers that
 * Mesa, SDL and OpenAL load stay mapped until the process ends and
 * LeakSanitizer can still name their frames when it reports at exit (the
 * suppressions match library names). */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
