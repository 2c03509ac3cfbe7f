// Translation files as a cut-off or edited file could be: the checked load and a lookup.
#include "FuzzSupport.h"

#include <Common/Interface/TranslationText.h>

using namespace zov::sarvik;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto strings = ReadTranslationFile (juce::File (qzfuzz::WriteInput ("tr.txt", data, size)));
    (void) strings->translate ("Left button");
    (void) strings->getLanguageName();
    (void) strings->getCountryCodes();
    return 0;
}
