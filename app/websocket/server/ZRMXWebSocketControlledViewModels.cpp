/*
 * Defines the constructors and destructors of the four abstract faces. Each constructor only hands
 * its parent to QObject, so a face given a parent is deleted along with it, and each destructor
 * does nothing beyond the defaults.
 */
#include "ZRMXWebSocketControlledViewModels.h"

ZRMXControlledInputMixer::ZRMXControlledInputMixer(QObject* parent) : QObject(parent) {}
ZRMXControlledInputMixer::~ZRMXControlledInputMixer() = default;

ZRMXControlledOutput::ZRMXControlledOutput(QObject* parent) : QObject(parent) {}
ZRMXControlledOutput::~ZRMXControlledOutput() = default;

ZRMXControlledMicSettings::ZRMXControlledMicSettings(QObject* parent) : QObject(parent) {}
ZRMXControlledMicSettings::~ZRMXControlledMicSettings() = default;

ZRMXControlledOutputSelection::ZRMXControlledOutputSelection(QObject* parent) : QObject(parent) {}
ZRMXControlledOutputSelection::~ZRMXControlledOutputSelection() = default;
