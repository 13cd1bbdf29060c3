#pragma once
// Tavrilib: service access to the USB document camera's controller chip and
// serial flash. Binds one camera at a time (process-wide state, one caller
// at a time), reads and writes its registers and flash, reads and sets the
// serial number and USB ids of its firmware, and burns firmware images.
// Images are 0x20000 bytes. Functions write short trace texts to standard
// output. getDeviceEnum, GetCodeVersion and BurnerFlashbyDrel have C++
// linkage; everything else C linkage.
#include <cstdint>

#define TAVRILIB_API __attribute__((visibility("default")))

// Size of the zero-filled buffer GetSerialNumber fills.
constexpr int TavrilibSerialTextSize = 32;

// Bind the first camera whose chip id can be read. 0 bound, 1 none.
TAVRILIB_API long getDeviceEnum();
// Burn a signed image: 1 done and protected again, 0 empty image, -1 no
// signature, -2 protection could not be switched off (or no camera), -3 not
// erased, -4 verification failed at address 0, -5 at a later address (a
// failed write counts as a failed verification there), -6 protection could
// not be switched on again.
TAVRILIB_API int BurnerFlashbyDrel(const unsigned char* image);
// 38-character version text, zero-filled and terminated, in a buffer the
// next call overwrites; null when the camera cannot be opened or its chip is
// unknown or unreadable.
TAVRILIB_API const char* GetCodeVersion();

extern "C" {

// Bind the first camera whose device path contains filter. 0 bound, 1 none.
TAVRILIB_API int getDeviceEnumEx(const char* filter);
// The same with the filter lower-cased, and the chip id must answer. 0 bound, 1 none.
TAVRILIB_API int getDeviceEnumExPath(const char* filter);
// 1 when the bound camera's extension unit was found (its id is the node id), else 0.
TAVRILIB_API int GetNodeID();
// 1 with the chip id, or 0.
TAVRILIB_API int GetChipIDValue(int* chipId);
// 1 with the register's byte, or 0.
TAVRILIB_API int ReadFromASIC(uint16_t address, unsigned char* value);
// Vendor register property sets: 0 or a negative error code (also with no
// bound camera).
TAVRILIB_API int ReadFromRegister(int propertyId, int* value);
TAVRILIB_API int WriteToRegister(int propertyId, int value, int address, int p4, int p5);
// 8 flash bytes at addressHigh:addressLow. 1 or 0.
TAVRILIB_API int ReadDataFromFlash(unsigned char addressHigh, unsigned char addressLow, unsigned char* data);
TAVRILIB_API int WriteDataToFlash(unsigned char addressHigh, unsigned char addressLow, const unsigned char* data);

// Serial number and ids, from the flash (fromDevice not 0) or the image.
// 1 done, 0 when a flash read fails, an offset lies outside the image or the
// input does not fit.
TAVRILIB_API int GetSerialNumAddr(const unsigned char* image, int* address, int fromDevice);
// text: TavrilibSerialTextSize zero bytes; at most 31 characters are written.
TAVRILIB_API int GetSerialNumber(const unsigned char* image, int address, char* text, int fromDevice);
TAVRILIB_API int SetSerialNum(unsigned char* image, int address, const char16_t* text, int count);
TAVRILIB_API int GetPIDVID(int* ids, int fromDevice, const unsigned char* image);
// text: exactly 8 hexadecimal digits, the first pair for the lowest id byte.
TAVRILIB_API int SetPIDVID(const char16_t* text, unsigned char* image);

// Switch the bound camera's flash write protection. 1 done, 0 failed. The
// camera stays open for the serial-flash calls below.
TAVRILIB_API int DisableFlashWriteProtect();
TAVRILIB_API int EnableFlashWriteProtect();
// Serial-flash calls on the camera opened above.
// unused is not read. 1 when the erase completed, else 0.
TAVRILIB_API int ChipErase(void* unused);
// Identifies the flash part and sets the controller up for it. 1 or 0.
TAVRILIB_API int SFIdentify();
// type 6 sends value, type 7 receives a byte; gives the received-byte register.
TAVRILIB_API int SFDataTrg(int type, int value);

}  // extern "C"
