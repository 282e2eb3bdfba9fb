#pragma once
// Connects the features that answer to another feature's events: sign-in registering the
// till's controllers, a client's sale refreshing the master's screens. Run once at start-up
// (and again is harmless).
namespace FeatureWiring {
void install();
}
