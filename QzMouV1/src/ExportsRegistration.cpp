// Registration, monitoring and the debug sink.
#include "QzMouV1.h"
#include "QzMouse.h"

using qzmou::CQzMouse;

extern "C"
{

    QZMOUV1_API int QzMouV1_RegisterSupportedDevices (tagQzMouseInfoStruct* rows, int count,
                                                      MouseDeviceCallback arrival, MouseDeviceCallback removal,
                                                      MouseDeviceCallback notification)
    {
        try
        {
            auto library = CQzMouse::Get();
            if (library == nullptr)
                return 0;
            // This call's three callbacks are handed over before any rows are added.
            library->SetCallbacks ({arrival, removal, notification});
            library->AddRegistrations (rows, count);
            // Returns 1 whenever both calls return without throwing; AddRegistrations gives no
            // result to check.
            return 1;
        }
        catch (...)
        {
            return 0;
        }
    }

    QZMOUV1_API void QzMouV1_UnregisterSupportedDevices (tagQzMouseInfoStruct* rows, int count)
    {
        try
        {
            // A missing library instance makes this a no-op. Being void, it swallows exceptions
            // silently.
            if (auto library = CQzMouse::Get())
                library->RemoveRegistrations (rows, count);
        }
        catch (...)
        {
        }
    }

    QZMOUV1_API void QzMouV1_UnregisterAllSupportedDevices (void)
    {
        try
        {
            if (auto library = CQzMouse::Get())
                library->RemoveAllRegistrations();
        }
        catch (...)
        {
        }
    }

    // The window handle parameter is unnamed and ignored. The result comes from StartMonitoring,
    // or is 0 without a library instance.
    QZMOUV1_API int QzMouV1_StartMonitoringDeviceChange (QzWindowHandle)
    {
        try
        {
            auto library = CQzMouse::Get();
            return library != nullptr ? library->StartMonitoring() : 0;
        }
        catch (...)
        {
            return 0;
        }
    }

    QZMOUV1_API void QzMouV1_StopMonitoringDeviceChange (void)
    {
        try
        {
            // No-op without a library instance; exceptions are swallowed like the other void
            // exports.
            if (auto library = CQzMouse::Get())
                library->StopMonitoring();
        }
        catch (...)
        {
        }
    }

    // Accepts a format and variadic arguments and discards them all.
    QZMOUV1_API void QzMouV1_Debug (const QzChar16*, ...) {}

} // extern "C"
