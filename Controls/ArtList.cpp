/*
 * Builds the controls' picture list from ControlArt's name and draw functions.
 */
#include "ArtList.h"

#include "ControlArt.h"

namespace zov
{
ArtList GetControlArt()
{
    return MakeArtList<PictureId> (ControlArt::GetPictureName, ControlArt::DrawPicture);
}
} // namespace zov
