// The six managed objects, registered in this order at start-up. Each module that owns one fills in
// its fields; until then they are empty.
#pragma once

#include "app/privacy.hpp"  // WindowPrivacy
#include "app/quit.hpp"     // QuitRequest

namespace velto {

struct CaptureState {};
struct SelectorRequests {};
struct PendingUpdate {};
struct GoogleAttempt {};

}  // namespace velto
