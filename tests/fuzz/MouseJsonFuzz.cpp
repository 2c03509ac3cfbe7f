// mouse.json as a user could leave it: every accessor, then a save and a second read. A save
// must never bring in a null the file did not hold, and what it writes must read back.
#include "FuzzSupport.h"

#include "MouseJsonEveryAccessor.h"
#include <Common/Settings/JsonFile.h>
#include <Common/Settings/MouseJson.h>

using namespace zov::sarvik;

namespace
{
int CountNulls (const juce::var& value)
{
    if (value.isVoid())
        return 1;
    int count = 0;
    if (const auto* array = value.getArray())
        for (const auto& element : *array)
            count += CountNulls (element);
    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            count += CountNulls (property.value);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const MouseJson defaults (juce::File (qzfuzz::WriteInput ("no-defaults.json", nullptr, 0)),
                                     "qz-fuzz-defaults");
    const juce::File file (qzfuzz::WriteInput ("mouse.json", data, size));
    GetBadJsonFileCopy (file).deleteFile();

    MouseJson store (file, "qz-fuzz-mouse", &defaults);
    mousecoretest::ReadEverything (store);
    if (store.GetRoot().isVoid())
        return 0;

    // Every setter with what its getter gave, then the file once more.
    const auto nullsBefore = CountNulls (store.GetRoot());
    mousecoretest::SetEverythingBack (store);
    const auto nullsAfterSetters = CountNulls (store.GetRoot());
    if (!store.Save())
        return 0;

    const auto back = ReadJsonFile (file);
    if (back.isVoid())
        qzfuzz::Fail ("a saved mouse.json does not read back");
    if (CountNulls (back) > std::max (nullsBefore, nullsAfterSetters))
        qzfuzz::Fail ("saving turned a value into null");
    MouseJson again (file, "qz-fuzz-mouse", &defaults);
    mousecoretest::ReadEverything (again);
    return 0;
}
