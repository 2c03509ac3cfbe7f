/*
 * Sets a 600 by 400 size, which the owning window takes on.
 */
#include "MainComponent.h"

namespace zov::bg
{
MainComponent::MainComponent()
{
    setSize (600, 400);
}

} // namespace zov::bg
