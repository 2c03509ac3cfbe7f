#pragma once

namespace qzmou
{
// Names the calling thread, so that debuggers and logs show it.
void SetCurrentThreadName (const char* name);
} // namespace qzmou
