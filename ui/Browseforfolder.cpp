/*
 * Reduces the dialogs service's string answer to a yes or no: an empty string counts as cancel.
 */
#include "ui/Browseforfolder.h"

#include "platform/dialogs/Dialogs.h"

bool BrowseForFolder(QWidget* owner, const std::string& title, std::string& path) {
  path.clear();
  path = platform::PickFolder(owner, title, std::string());
  return !path.empty();
}
