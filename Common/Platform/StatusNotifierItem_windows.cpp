#include "StatusNotifierItem.h"

namespace zov::platform
{
// Windows shows the toolkit's own notification-area icon.
#include "StatusNotifierItem_absent.inl"
} // namespace zov::platform
