#pragma once
// Hooks the USB and Wi-Fi frame loops call right before and right after they
// hand a frame to the frame processing. They do nothing; they mark the place
// where per-frame work around decoding would go.

void AvFrame_BeginFrame();
void AvFrame_EndFrame();
