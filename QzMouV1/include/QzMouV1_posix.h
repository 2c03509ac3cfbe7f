/*
    Additions of the library's Linux build.

    On Windows device arrival and removal reach the thread that started monitoring through its
    hidden window. Here the caller pumps the library's monitor descriptor on that thread instead:
    register the descriptor with the event loop and call QzMouV1_ProcessDeviceChanges whenever it
    is readable (arrival and removal callbacks then run inside that call).
*/
#pragma once

#include "QzMouV1.h"

#if !defined(_WIN32)

#ifdef __cplusplus
extern "C"
{
#endif

    /* Descriptor that becomes readable when device changes are pending; -1 while monitoring is off. */
    QZMOUV1_API int QzMouV1_GetDeviceChangeFd (void);

    /* Handles every pending device change on the calling thread. */
    QZMOUV1_API void QzMouV1_ProcessDeviceChanges (void);

    /* Mouse interfaces that are present but could not be opened (usually missing access rights:
       install the udev rule). Returns their number and copies the first path, NUL-terminated and
       cut to outUnits, into out when out is given. */
    QZMOUV1_API int QzMouV1_GetInaccessibleDevices (QzChar16* out, int outUnits);

#ifdef __cplusplus
}
#endif

#endif
