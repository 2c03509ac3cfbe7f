#pragma once

#include "PreviewMouseComponent.h"

#include <cstdint>
#include <memory>

namespace zov::sarvik
{
// The preview class of a lighting effect (0 to 7), not yet applied; none for any other value.
std::unique_ptr<PreviewMouseComponent> MakeEffectPreview (uint8_t effect);
} // namespace zov::sarvik
