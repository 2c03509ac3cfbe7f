/*
 * Maps an effect number to a new preview component that the caller owns: 0 static, 1 breathing, 2
 * colourful, 3 wave flow, 4 colour cycle flow, 5 trigger, 6 off and 7 simple wave.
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

namespace zov::sarvik
{
std::unique_ptr<MouseComponent> MakeEffectPreview (uint8_t effect)
{
    switch (effect)
    {
        case 0:
            return std::make_unique<MouseStaticComponent>();
        case 1:
            return std::make_unique<MouseBreathingComponent>();
        case 2:
            return std::make_unique<MouseColorfulComponent>();
        case 3:
            return std::make_unique<MouseWaveFlowComponent>();
        case 4:
            return std::make_unique<MouseColorCycleFlowComponent>();
        case 5:
            return std::make_unique<MouseTriggerComponent>();
        case 6:
            return std::make_unique<MouseOffComponent>();
        case 7:
            return std::make_unique<MouseWaveSimpleComponent>();
        // Any value from 8 to 255 gives null, so callers must check the result before using it.
        default:
            return nullptr;
    }
}
} // namespace zov::sarvik
