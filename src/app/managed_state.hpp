// The six managed objects, registered in this order at start-up. Each module that owns one fills in
// its fields; until then they are empty.
#pragma once

namespace velto {

struct CaptureState {};
struct SelectorRequests {};
struct PendingUpdate {};
struct QuitRequest {};
struct WindowPrivacy {};
struct GoogleAttempt {};

}  // namespace velto
