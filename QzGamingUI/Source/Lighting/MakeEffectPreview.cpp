/*
 * Maps a lighting effect number to a new preview component of the matching class. The caller owns
 * the result and must still give it its settings through SetEffect. Numbers outside the known
 * effects give null, so callers have to check the pointer before use.
 */
#include "MakeEffectPreview.h"

#include "MouseBreathingComponent.h"
#include "MouseColorCycleFlowComponent.h"
#include "MouseColorfulComponent.h"
#include "MouseOffComponent.h"
#include "MouseStaticComponent.h"
#include "MouseTriggerComponent.h"
#include "MouseWaveFlowComponent.h"
#include "MouseWaveSimpleComponent.h"

#include <Common/Settings/LightingEffect.h>

namespace zov::sarvik
{
std::unique_ptr<PreviewMouseComponent> MakeEffectPreview (uint8_t effect)
{
    switch (effect)
    {
        case Static:
            return std::make_unique<MouseStaticComponent>();
        case Breathing:
            return std::make_unique<MouseBreathingComponent>();
        case Colorful:
            return std::make_unique<MouseColorfulComponent>();
        case WaveFlow:
            return std::make_unique<MouseWaveFlowComponent>();
        case ColorCycleFlow:
            return std::make_unique<MouseColorCycleFlowComponent>();
        case Trigger:
            return std::make_unique<MouseTriggerComponent>();
        case Off:
            return std::make_unique<MouseOffComponent>();
        case WaveSimple:
            return std::make_unique<MouseWaveSimpleComponent>();
        default:
            // No fallback preview is made for an unknown number; the caller decides what to show
            // instead.
            return nullptr;
    }
}
} // namespace zov::sarvik
