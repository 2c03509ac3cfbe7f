/*
 * Lists every PictureId from 0 up to Count with its name; each entry draws its picture only when
 * called.
 */
#include "ArtList.h"

#include "ControlArt.h"

namespace zov
{
ArtList GetControlArt()
{
    ArtList list;
    for (int i = 0; i < static_cast<int> (PictureId::Count); ++i)
    {
        const auto id = static_cast<PictureId> (i);
        list.push_back ({ControlArt::GetPictureName (id), [id] { return ControlArt::DrawPicture (id); }});
    }
    return list;
}
} // namespace zov
