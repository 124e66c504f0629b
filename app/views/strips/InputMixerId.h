#pragma once

// The running number of a channel's model, by which channel strips, their
// view models and the channel list find each other; -1 names no channel.

using InputMixerId = int;

inline constexpr InputMixerId NoInputMixerId = -1;
