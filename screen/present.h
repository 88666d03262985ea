// Showing the on-screen image: only what really differs from what the window
// shows, now (before a wait or a sleep) or once it has waited a refresh.
#pragma once

// Shows the on-screen image now if it changed.
void PresentNow();
// At a pump: shows what changed once it has waited for a refresh, so a long
// stretch of drawing without a wait is still seen.
void PresentIfDue();
// The window starts black, as the on-screen image does.
void ResetShownImage();
