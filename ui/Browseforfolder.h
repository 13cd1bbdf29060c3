#pragma once
// The folder browser the dialogs open: file-system folders only, through the
// dialogs service so tests can answer it. GUI thread.
#include <string>

class QWidget;

// Shows the folder browser owned by `owner` with `title`. True when the user
// chose a folder; `path` gets it (emptied first, left empty on cancel).
bool BrowseForFolder(QWidget* owner, const std::string& title, std::string& path);
