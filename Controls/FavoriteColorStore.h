#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zov
{
// Where the colour picker keeps its favourite colours (32-bit ARGB values, in order).
// By default they live in mouse.json; tests and the gallery use the in-memory store.
class FavoriteColorStore
{
public:
    virtual ~FavoriteColorStore() = default;
    virtual std::vector<juce::uint32> LoadFavoriteColors() = 0;
    // False when the colours were not kept (the store logs why).
    virtual bool SaveFavoriteColors (const std::vector<juce::uint32>& colours) = 0;

    // The store pickers use when none is given: the one in mouse.json.
    static FavoriteColorStore& GetDefault();
};

class InMemoryFavoriteColorStore : public FavoriteColorStore
{
public:
    InMemoryFavoriteColorStore() = default;
    explicit InMemoryFavoriteColorStore (std::vector<juce::uint32> initial)
        : colours (std::move (initial))
    {
    }

    std::vector<juce::uint32> LoadFavoriteColors() override { return colours; }
    bool SaveFavoriteColors (const std::vector<juce::uint32>& c) override
    {
        ++saveCount;
        if (failSaves)
            return false;
        colours = c;
        return true;
    }

    std::vector<juce::uint32> colours;
    int saveCount = 0;
    bool failSaves = false; // a store that keeps nothing, as a full or read-only disk
};
} // namespace zov
