#pragma once
// Machine-scoped protection of short secrets stored in text files (the Wi-Fi
// pass phrase in System.ini): AES-256-GCM with a key derived from the
// machine's id, so every user of this computer reads it back and a copy of
// the file on another computer does not. Any thread.
#include <string>

namespace platform {

// The protected text form of plain ("enc1:" and base64 of nonce, cipher text
// and tag). "" when the machine has no id or the cipher fails; the caller
// then stores nothing rather than the secret in the clear.
std::string ProtectText(const std::string& plain);

// True when stored has the protected form and opens on this machine.
bool IsProtectedText(const std::string& stored);

// The plain text of a protected value. A value that is not in protected form,
// or does not open on this machine, is returned as it is: files written
// before hold the plain pass phrase.
std::string UnprotectText(const std::string& stored);

}  // namespace platform
