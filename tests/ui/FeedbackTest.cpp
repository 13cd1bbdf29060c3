// The feedback window, built at every start, reads its picture only when it
// is first shown, and keeps it for later shows.
#include <QLabel>

#include <gtest/gtest.h>

#include "support/Screenshots.h"
#include "ui/Feedback.h"

namespace {

TEST(FeedbackTest, PictureIsReadWhenFirstShown) {
  const InProgramFolder folder;
  TFormFeedBack form;
  EXPECT_TRUE(form.ImgBack->pixmap().isNull());
  form.show();
  const QSize read = form.ImgBack->pixmap().size();
  EXPECT_FALSE(read.isEmpty());
  form.hide();
  form.show();
  EXPECT_EQ(form.ImgBack->pixmap().size(), read);
  form.hide();
}

}  // namespace
