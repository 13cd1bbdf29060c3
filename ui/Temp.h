#pragma once
// Small helpers shared by the main program: the temporary JPEG that the OCR
// crop passes through, time-stamp texts, URL encoding,
// colour bytes, folder texts and the program's version code.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/types/Types.h"

// Version 3.4.1: major in bits 24-31, minor in 16-23, patch in 0-7. Compared
// as signed 32-bit integers with the published code.
constexpr std::int32_t AppVersionCode = 0x03040001;

// Creates a new, empty JPEG file with a name of its own in the private
// per-user temporary folder and returns its path. Every call gets a different
// file, so the frame thread and the GUI thread never share one; the caller
// writes it, uses it and deletes it. Returns "" when no file could be created
// (the folder is unusable, or every attempt collided). Any thread.
std::string MakeTempJpegPath();

// Writes the bytes into a file MakeTempJpegPath made, from its start, without
// truncating it first: on ext4 a truncate to zero makes the close start
// writing the file out, and deleting it then waits for the disk. A longer old
// content is cut after the bytes. False when the file cannot be opened or
// written (it is left for the caller to delete). Any thread.
bool FillTempFile(const std::string& path, const void* bytes, std::size_t size);

// The folder MakeTempJpegPath creates its files in (private to this user);
// "" when it cannot be created.
std::string GetTempJpegFolder();

// Names of the files MakeTempJpegPath creates start with this and the id of
// the process that created them.
inline constexpr char TempJpegPrefix[] = "~temp";

// Removes the files MakeTempJpegPath created for processes that have ended
// without deleting them (a crash, a kill). Any thread.
void RemoveLeftoverTempFiles();

// The folder of the running program file, without a trailing separator.
std::string GetProgramFolder();

// Local date and time as 14 digits, yyyymmddhhnnss.
std::string MakeTimestampText();
std::string MakeTimestampText(const std::tm& local);

// The photo and drawing file name of this moment: the digits of the local
// date written yyyy-MM-dd followed by those of the time written HH:mm:ss
// (14 digits). Any thread.
std::string MakeTimestampName();
std::string MakeTimestampName(const std::tm& local);
// Where MakeTimestampName reads the time (tests fix it); null restores the
// system clock. Set while no other thread names files.
void SetTimestampClock(std::time_t (*clock)());

// Form encoding of bytes: letters, digits and "-_.~" stay, a space becomes
// "+", every other byte becomes %XX (upper-case hex). The result is at most
// three times as long as the input.
std::string UrlEncode(std::string_view bytes);

// "0"-"9" for 0-9, "A"-"F" for 10-15.
char HexDigit(int value);

int GetRed(COLORREF color);
int GetGreen(COLORREF color);
int GetBlue(COLORREF color);

// Removes one trailing backslash, if there is one.
void StripTrailingBackslash(std::string& text);

std::int32_t GetAppVersionCode();
