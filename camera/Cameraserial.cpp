/*
 * Binds a camera by device path, asks for the address of its serial number, then reads the text
 * there; serial changes only on full success.
 */
#include "camera/Cameraserial.h"

#include "flashlib/Tavrilib.h"

extern "C" bool CameraSerial_Read(const char* pathFilter, std::string* serial) {
  if (!serial || getDeviceEnumExPath(pathFilter) != 0) return false;
  int address = 0;
  if (GetSerialNumAddr(nullptr, &address, 1) != 1) return false;
  char text[TavrilibSerialTextSize] = {};
  if (GetSerialNumber(nullptr, address, text, 1) != 1) return false;
  *serial = text;
  return true;
}
