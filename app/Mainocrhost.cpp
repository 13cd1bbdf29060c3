/*
 * Forwards the OCR window's host calls straight to the main window and keeps no copy of the
 * values.
 */
#include "app/Mainocrhost.h"

#include "app/Main.h"

bool TMainOcrHost::GetOcrGuide() const { return form_.GetOcrGuide(); }
void TMainOcrHost::SetOcrGuide(bool on) { form_.SetOcrGuide(on); }
std::string TMainOcrHost::GetPhotoDir() const { return form_.GetPhotoDir(); }
std::string TMainOcrHost::GetIniPath() const { return form_.GetIniPath(); }
