// Entry of the key-pad companion: one instance, then the main loop for good.
#include "companion/Qixcom.h"
#include "platform/instance/NamedMutex.h"

int main() {
  platform::NamedMutex mutex(kCompanionInstanceName);
  if (!mutex.Owned()) return -1;
  qixcom::RunCompanion();
}
