/*
 * Keeps each test's simulated cameras as folders under one temporary directory, named to the
 * capture code by an environment variable. Cameras are created there from descriptions, and keys
 * and plugging are played by rewriting a camera's stored state, which KeyChannel reads back. The
 * directory exists only between SetUp and TearDown, so the helpers that use it belong in between.
 */
#include "support/SimCamFixture.h"

#include <cstdlib>

using namespace platform::capture;

void SimCamFixture::SetUp() {
  dir_ = std::make_unique<TempDir>();
  const char* prev = std::getenv("ORBIVUE_SIMCAM_DIR");
  // The flag tells an unset variable from one set to an empty text.
  hadPrevious_ = prev != nullptr;
  if (prev) previous_ = prev;
  setenv("ORBIVUE_SIMCAM_DIR", dir_->path().c_str(), 1);
}

void SimCamFixture::TearDown() {
  if (hadPrevious_) setenv("ORBIVUE_SIMCAM_DIR", previous_.c_str(), 1);
  else unsetenv("ORBIVUE_SIMCAM_DIR");
  dir_.reset();
}

std::string SimCamFixture::AddCamera(const std::string& vid, const std::string& pid,
                                     std::vector<StreamFormat> formats, const std::string& name) {
  sim::SimCameraDesc desc = sim::DefaultDocumentCamera();
  desc.vid = vid;
  desc.pid = pid;
  desc.friendlyName = name;
  // An empty list keeps the default camera's formats.
  if (!formats.empty()) desc.formats = std::move(formats);
  return AddCamera(std::move(desc));
}

std::string SimCamFixture::AddCamera(sim::SimCameraDesc desc) {
  std::string id = sim::CreateSimCamera(Root(), std::move(desc));
  EXPECT_FALSE(id.empty()) << "simulated camera not created";
  return id;
}

void SimCamFixture::PressKey(const std::string& id, long key) {
  ASSERT_TRUE(sim::UpdateSimState(CameraDir(id), [&](sim::SimCameraState& s) {
    // A key press shows up as the value of the backlight compensation control.
    s.values[static_cast<int>(ControlId::BacklightCompensation)] = key;
  }));
}

long SimCamFixture::KeyChannel(const std::string& id) {
  sim::SimCameraState s;
  EXPECT_TRUE(sim::ReadSimState(CameraDir(id), s));
  return s.values[static_cast<int>(ControlId::BacklightCompensation)];
}

void SimCamFixture::SetPlugged(const std::string& id, bool plugged) {
  ASSERT_TRUE(sim::UpdateSimState(CameraDir(id), [&](sim::SimCameraState& s) { s.plugged = plugged; }));
}

StreamFormat SimCamFixture::Mjpg(int w, int h, int fps) { return {MEDIASUBTYPE_MJPG, w, h, fps}; }
StreamFormat SimCamFixture::Yuy2(int w, int h, int fps) { return {MEDIASUBTYPE_YUY2, w, h, fps}; }
