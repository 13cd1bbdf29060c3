#pragma once
// The Wi-Fi camera's SDK: eight calls, shaped after the camera maker's
// library, spoken over HTTP to the camera's address:
//   GET  /stream      the session: multipart/x-mixed-replace of image/jpeg
//                     parts, each with a Content-Length
//   GET  /key         the key pressed since the last ask, decimal (0 = none)
//   GET  /resolution  the resolution reply block (below)
//   POST /resolution  "WIDTHxHEIGHT"
//   POST /autofocus   "1" start / "0" stop
// 200 is success. ORBIVUE_WIFICAM_ADDR (host:port) replaces the address the
// caller passes (a test's simulator on loopback). Connects time out after
// 1 s, requests after 2 s; nothing here blocks longer than that, except
// ML_StopPreview, which waits for the session's worker to leave its transfer
// (bounded by the same time-outs). Any thread.
#include <cstdint>

// The largest frame a session hands out, in bytes.
constexpr int WifiFrameBufferBytes = 6144000;

// Resolution reply block: byte 0 = entry count; bytes 1-3 unused; from byte
// 4, count entries of three little-endian int32: width, height, frame value.
constexpr int WifiResolutionHeaderBytes = 4;
constexpr int WifiResolutionEntryBytes = 12;

// Starts a session; its handle (nonzero) once the first whole frame arrived,
// 0 when the camera does not answer.
int ML_StartPreview(const char* address);
// Ends the session and frees it. Its result is not used.
int ML_StopPreview(int session);
// Nonzero while frames arrive (one within the last 2 s).
int ML_IsDeviceConnected(int session);
// Copies the newest whole frame not yet handed out into buffer and gives its
// byte count; 0 = none (or it does not fit). info (up to 8 bytes) is zeroed.
int ML_GetVideoFrame(int session, std::uint8_t* buffer, int bufferSize, std::uint8_t* info);
// The key state: 4 zoom in, 3 zoom out, 1 photo, anything else no key.
int ML_SendGetKeyStatus(const char* address);
// The reply block, valid on the calling thread until its next call; null
// when the camera does not answer or the reply is malformed.
const std::uint8_t* ML_SendGetResolution(const char* address);
// Greater than 0 on success.
int ML_SendSetResolution(const char* address, int width, int height);
// Nonzero on success.
int ML_SendSetAutoFocus(const char* address, int start);
