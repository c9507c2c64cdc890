// Which pages may use the camera and microphone.
#include <gtest/gtest.h>

#include "shell/media_access.hpp"

namespace {

TEST(MediaAccess, OnlyTheAppsOwnPagesGetDevices) {
  struct Case {
    const char* uri;
    bool granted;
  } cases[] = {
      {"velto://localhost/index.html", true},
      {"velto://localhost/", true},
      {"velto://localhost", true},
      {"velto://localhost?x=1", true},
      // Another host on the scheme, or a host that merely starts like ours.
      {"velto://localhost.example/index.html", false},
      {"velto://localhostx/", false},
      {"velto://other/index.html", false},
      {"http://127.0.0.1:8000/", false},
      {"https://localhost/", false},
      // A document made from a blob or blank page holds whatever was put in it.
      {"blob:velto://localhost/5d1c", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::grants_user_media(c.uri, false, true, false), c.granted) << c.uri;
    EXPECT_EQ(shell::grants_user_media(c.uri, true, false, false), c.granted) << c.uri;
  }
}

TEST(MediaAccess, ScreenCaptureAndEmptyRequestsAreRefusedEvenToTheApp) {
  EXPECT_FALSE(shell::grants_user_media("velto://localhost/index.html", false, false, true));
  EXPECT_FALSE(shell::grants_user_media("velto://localhost/index.html", true, true, true));
  EXPECT_FALSE(shell::grants_user_media("velto://localhost/index.html", false, false, false));
  EXPECT_TRUE(shell::grants_user_media("velto://localhost/index.html", true, true, false));
}

}  // namespace
