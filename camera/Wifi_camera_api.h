#pragma once
// The flat Wi-Fi camera API: the WLAN link to the camera's hotspot (Wlan_,
// WifiCam_EnsureLink, WifiCam_ConnectConfigured) and the camera session
// (WifiCam_). One lock (the WLAN lock) guards the network lists and the
// configured SSID and pass phrase; WifiSdkLock brackets session start, frame
// fetch and session stop. Any thread unless noted.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wlan/Wlan.h"

// The camera's fixed address on its own hotspot and the pass phrase of a
// newly bound camera.
constexpr char WifiCameraAddress[] = "192.168.169.1";
constexpr char DefaultWifiPassPhrase[] = "12345678";

// --- SDK calls and clock (tests replace them) --------------------------------
struct TWifiSdkCalls {
  int (*StartPreview)(const char* address);
  int (*StopPreview)(int session);
  int (*IsDeviceConnected)(int session);
  int (*GetVideoFrame)(int session, std::uint8_t* buffer, int size, std::uint8_t* info);
  int (*GetKeyStatus)(const char* address);
  const std::uint8_t* (*GetResolution)(const char* address);
  int (*SetResolution)(const char* address, int width, int height);
  int (*SetAutoFocus)(const char* address, int start);
  // Sleeps of the link code (after a scan, after a connect request, while a
  // stop is polled).
  void (*SleepMs)(int ms);
};
const TWifiSdkCalls& WifiSdkCalls();
// Only while no caller of this API runs.
void SetWifiSdkCalls(const TWifiSdkCalls& calls);
TWifiSdkCalls DefaultWifiSdkCalls();

// --- WLAN link ------------------------------------------------------------------
// One tagged text per listed network; see Wlan_RecordField.
using NetworkRecord = std::string;

bool Wlan_DeviceHasHardwareId(const std::string& description, const std::string& text);
int Wlan_ChooseInterface(const std::vector<platform::WlanInterfaceInfo>& list);
// 0 ok, 1 error; a failed refresh leaves the lists as they were.
int Wlan_RefreshNetworkList(bool scan);
bool Wlan_IsWpaPskNetwork(int index);
int Wlan_GetConfiguredState();
int Wlan_FindConfiguredNetwork();
bool Wlan_ConnectNetwork(int index);
bool Wlan_GetCameraSsid(int index, std::string& out);
int Wlan_GetLinkState();
int Wlan_ListCameraSsids(std::vector<std::string>* target, bool scan);
int WifiCam_ConnectConfigured(bool scan);
int WifiCam_EnsureLink(bool scan);

// The text between the tag pair of a record field; false when a tag is missing.
bool Wlan_RecordField(const NetworkRecord& record, const std::string& name, std::string& out);
// SSID bytes as record text: bytes 128-255 are the Latin-1 characters; the
// bytes that could end a field or a settings line (<, >, %, &, quotes,
// control characters) are written %XX, so the text never forges a field.
std::string Wlan_SsidText(const std::string& ssid);
// Back to the bytes; false when the text is no SSID text.
bool Wlan_SsidBytes(const std::string& text, std::string& ssid);
// The profile text for a network: SSID text and bytes, pass phrase, WPA-PSK.
std::string WlanProfileXml(const std::string& ssid, const std::string& passPhrase, bool wpaPsk);
// Copies of the lists (tests, the assistant).
std::vector<std::string> Wlan_SsidList();
std::vector<NetworkRecord> Wlan_RecordList();

// --- session ------------------------------------------------------------------
void WifiCam_InitLock();
void WifiCam_DeleteLock();
bool WifiCam_StartPreview();
bool WifiCam_StopPreview();
bool WifiCam_IsPreviewing();
bool WifiCam_IsDeviceConnected();
// buffer holds WifiFrameBufferBytes.
bool WifiCam_GetFrame(std::uint8_t* buffer, int& length);
bool WifiCam_StartAutoFocus();
bool WifiCam_StopAutoFocus();
bool WifiCam_LoadResolutions();
bool WifiCam_SetResolution(int index);
int WifiCam_GetResolutionCount();
int WifiCam_GetResolutionWidth(int index);
int WifiCam_GetResolutionHeight(int index);
// Reads [Wifi] Name and Password (protected form or plain) of System.ini in
// the program's data folder, or of iniPath when given.
void WifiCam_LoadWifiSettings(const std::string& iniPath = {});
std::string WifiCam_GetWifiName();
void WifiCam_SetWifiName(const std::string& name);
void WifiCam_SetWifiPassword(const std::string& passPhrase);
// Back to the start state: no session, default table with count 5, no
// settings, empty lists (tests).
void WifiCam_ResetForTest();
