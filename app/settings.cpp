/*
 * Defines the global Settings record that the options dialog reads and writes.
 */
#include "app/settings.h"

TConvSettings Settings;
