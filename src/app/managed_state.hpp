// The managed objects, registered in this order at start-up; each is owned by its module.
#pragma once

#include "app/privacy.hpp"             // WindowPrivacy
#include "app/quit.hpp"                // QuitRequest
#include "audio/capture_session.hpp"   // CaptureState
#include "screen/selector_backdrop.hpp" // SelectorBackdrop
#include "screen/selector_request.hpp" // SelectorRequests
#include "signin/attempt.hpp"          // GoogleAttempt
#include "updater/updater.hpp"         // PendingUpdate

namespace velto {

using CaptureState = audio::CaptureState;
using SelectorRequests = screen::SelectorRequests;
using SelectorBackdrop = screen::SelectorBackdrop;
using PendingUpdate = updater::PendingUpdate;
using GoogleAttempt = signin::GoogleAttempt;

}  // namespace velto
