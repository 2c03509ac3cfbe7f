#pragma once

// Whether a further background program may run beside the others without the single-instance
// hand-over: exactly one runs in the console session and at least one more elsewhere.
namespace zov::bg
{
bool allowInstanceInThisSession();
} // namespace zov::bg
