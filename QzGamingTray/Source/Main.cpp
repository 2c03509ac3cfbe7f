#include "TrayApplication.h"

START_JUCE_APPLICATION (QzGamingTrayApplication)
