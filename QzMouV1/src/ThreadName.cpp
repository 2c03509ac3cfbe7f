/*
 * Names the calling thread through pthreads on Linux; on other platforms the call does nothing.
 */
#include "ThreadName.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace qzmou
{
void SetCurrentThreadName (const char* name)
{
#if defined(__linux__)
    pthread_setname_np (pthread_self(), name);
#else
    (void) name;
#endif
}
} // namespace qzmou
