/*
 * Gives the abstract output-strip view its out-of-line, defaulted destructor.
 */
#include "OutputViewBase.h"

OutputViewBase::~OutputViewBase() = default;
