/*
 * Gives the settings record declared extern in the header its storage.
 */
#include "config/settings.h"

TConvSettings Settings;
