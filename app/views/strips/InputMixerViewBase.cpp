/*
 * Defines only the strip interface's destructor, out of line and defaulted.
 */
#include "InputMixerViewBase.h"

InputMixerViewBase::~InputMixerViewBase() = default;
