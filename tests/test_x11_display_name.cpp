// The screen an X display name asks for, as the desktop host reads it to
// open its window on that screen.
#include <gtest/gtest.h>

#include "host/x11/x11_desktop.h"

namespace {

TEST(X11DisplayName, TheScreenItNames) {
  const struct {
    const char* name;
    int screen;
  } cases[] = {
      {":0", 0},          {":0.0", 0},        {":0.1", 1},          {":91.2", 2},
      {"host:0.1", 1},    {"host.example.org:10.3", 3},             {"[::1]:0.1", 1},
      {"unix:5.12", 12},  {"", 0},            {nullptr, 0},         {"nocolon.1", 0},
      {":0.", 0},         {":0.x", 0},        {":0.1x", 0},         {":0.99999999999", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScreenInDisplayName(c.name), c.screen) << (c.name ? c.name : "(null)");
  }
}

}  // namespace
