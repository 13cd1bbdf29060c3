#pragma once
// A private folder of simulated cameras for one test: ORBIVUE_SIMCAM_DIR
// points at it from SetUp to TearDown (the earlier value is put back), and
// the test describes the cameras it needs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/capture/SimCamStore.h"
#include "support/TempDir.h"

class SimCamFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A camera with the default document camera's controls, the given ids,
  // name and formats (empty: the default formats). Returns its id.
  std::string AddCamera(const std::string& vid, const std::string& pid,
                        std::vector<platform::capture::StreamFormat> formats = {},
                        const std::string& name = "USB Document Camera");
  // A camera described in full. Returns its id.
  std::string AddCamera(platform::capture::sim::SimCameraDesc desc);

  const std::string& Root() const { return dir_->path(); }
  std::string CameraDir(const std::string& id) const { return dir_->path() + "/" + id; }

  // Sets the key channel of a camera, as a key on it would.
  void PressKey(const std::string& id, long key);
  long KeyChannel(const std::string& id);
  void SetPlugged(const std::string& id, bool plugged);

  static platform::capture::StreamFormat Mjpg(int w, int h, int fps = 30);
  static platform::capture::StreamFormat Yuy2(int w, int h, int fps = 30);

 private:
  std::unique_ptr<TempDir> dir_;
  bool hadPrevious_ = false;
  std::string previous_;
};
