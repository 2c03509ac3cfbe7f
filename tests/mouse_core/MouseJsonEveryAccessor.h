#pragma once

// Every accessor of the mouse.json store, for the tests and the fuzz target that go over all.

#include <Common/Settings/MouseJson.h>

namespace mousecoretest
{
inline void ReadEverything (const zov::sarvik::MouseJson& store)
{
    (void) store.GetFunctions();
    (void) store.GetMacros();
    (void) store.GetLanguage();
    (void) store.GetTurnOn();
    (void) store.GetRingLightingTurnOn();
    (void) store.GetCurrentEffect();
    (void) store.GetFavoriteColors();
    (void) store.GetAllEffects();
    for (const auto effect : zov::sarvik::MouseJson::kAllEffects)
    {
        (void) store.HasEffect (effect);
        (void) store.GetEffect (effect);
        (void) store.GetEffectSpeed (effect);
        (void) store.GetEffectBrightness (effect);
        (void) store.GetEffectDefaultColours (effect);
        (void) store.GetEffectSupportSpeeds (effect);
    }
}

// Every setter with what its getter gives, so that a save writes back all the store knows.
inline void SetEverythingBack (zov::sarvik::MouseJson& store)
{
    store.SetFunctions (store.GetFunctions());
    store.SetMacros (store.GetMacros());
    store.SetLanguage (store.GetLanguage());
    store.SetTurnOn (store.GetTurnOn());
    store.SetRingLightingTurnOn (store.GetRingLightingTurnOn());
    store.SetCurrentEffect (store.GetCurrentEffect());
    store.SetFavoriteColors (store.GetFavoriteColors());
    for (const auto& effect : store.GetAllEffects())
        store.SetEffect (effect.effect, effect);
}
} // namespace mousecoretest
