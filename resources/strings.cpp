/*
 * Defines the language flag: false, so English, until start-up sets it.
 */
#include "resources/strings.h"

std::atomic<bool> koreanUi{false};
