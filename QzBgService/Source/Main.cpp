#include "QzBgServiceApplication.h"

START_JUCE_APPLICATION (zov::bg::QzBgServiceApplication)
