/* Preloaded into a run that must play as another does (the tour's second
 * run): every seventh allocation is preceded by one of odd size, kept until
 * 509 more such have been made, so that the program's objects lie at other
 * addresses, in another order, with other gaps between them. A walk that
 * follows addresses then goes another way, and the two runs part. */
#include <stddef.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);
extern void __libc_free(void* pointer);

enum { kEvery = 7, kKept = 509 };

static void* g_kept[kKept];
static unsigned long g_count;

void* malloc(size_t size) {
  const unsigned long n = __atomic_add_fetch(&g_count, 1, __ATOMIC_RELAXED);
  if (n % kEvery == 0) {
    void* ballast = __libc_malloc(n % 97 * 2 + 1);
    __libc_free(__atomic_exchange_n(&g_kept[n / kEvery % kKept], ballast, __ATOMIC_RELAXED));
  }
  return __libc_malloc(size);
}
