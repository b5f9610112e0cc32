// A broken invariant inside a harness: say which, then abort so that libFuzzer
// keeps the input and the corpus replay fails.
#ifndef WENLOX_TESTS_FUZZ_FUZZCHECK_H
#define WENLOX_TESTS_FUZZ_FUZZCHECK_H

#include <stdio.h>
#include <stdlib.h>

#define FUZZ_CHECK(condition, what)                                                    \
    do {                                                                               \
        if (!(condition)) {                                                            \
            fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, what, #condition); \
            abort();                                                                   \
        }                                                                              \
    } while (0)

#endif
